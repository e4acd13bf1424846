package com.sun.deploy.config;

// The deployment library's class as the test's deploy.jar holds it: the
// folder holds a character outside the basic plane (U+10348), which the
// modified UTF-8 of JNI's ...UTF... calls would turn into six bytes.
public final class Config {
    private Config() {
    }

    public static String getUserHome() {
        return "/home/t\uD800\uDF48st/.java/deployment";
    }
}
