package com.corvane.lumaset;

import java.awt.GraphicsEnvironment;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.swing.JOptionPane;

// Exists so that a real Java runtime can start the archive: it hands the run
// to the native module, where all of the tuner's behaviour lives. Built for
// 1.6 (class-file version 50), and calls nothing that 1.6 lacks.
public final class Lumaset {
    private Lumaset() {
    }

    private static native void run(String[] args);

    public static void main(String[] args) {
        String entry = moduleEntry();
        InputStream module = entry == null ? null : Lumaset.class.getResourceAsStream(entry);
        if (module == null) {
            fail("this archive has no native module for " + System.getProperty("os.name") + " on "
                    + System.getProperty("os.arch"));
            return;
        }
        File copy = null;
        try {
            copy = File.createTempFile("lumaset-module-", entry.endsWith(".dll") ? ".dll" : ".so");
            copy(module, copy);
            System.load(copy.getAbsolutePath());
        } catch (Throwable failure) {
            if (copy != null) {
                copy.delete();
            }
            String reason = failure.getMessage();
            fail("cannot load its native module " + entry + " ("
                    + (reason != null ? reason : failure.toString()) + ")");
            return;
        }
        run(args);
    }

    private static String moduleEntry() {
        String os = System.getProperty("os.name", "");
        String arch = System.getProperty("os.arch", "");
        String cpu = null;
        if (arch.equals("x86") || arch.equals("i386") || arch.equals("i686")) {
            cpu = "x86";
        } else if (arch.equals("amd64") || arch.equals("x86_64")) {
            cpu = "x64";
        }
        if (cpu == null) {
            return null;
        }
        if (os.startsWith("Windows")) {
            return "Lumaset-" + cpu + ".dll";
        }
        if (os.equals("Linux")) {
            return "Lumaset-linux-" + cpu + ".so";
        }
        return null;
    }

    private static void copy(InputStream in, File copy) throws IOException {
        try {
            OutputStream out = new FileOutputStream(copy);
            try {
                // The block size of the native side (common/io_block.h).
                byte[] block = new byte[65536];
                int got;
                while ((got = in.read(block)) != -1) {
                    out.write(block, 0, got);
                }
            } finally {
                out.close();
            }
        } finally {
            in.close();
        }
    }

    private static void fail(String reason) {
        // The texts of this class are kept exactly: docs/kept-on-purpose.md.
        String line = "Lumaset cannot run: " + reason;
        System.err.println(line);
        try {
            if (!GraphicsEnvironment.isHeadless()) {
                JOptionPane.showMessageDialog(null, line, "Lumaset", JOptionPane.ERROR_MESSAGE);
            }
        } catch (Throwable ignored) {
            // The line on standard error is all that can be shown.
        }
        System.exit(1);
    }
}
