// The tuner's main class: the application object and, in interactive mode,
// its settings window (LumasetWindow, tuner/ui), which it is: the run flow
// and the writes here, the window below it; the reader and rewriter are the
// core's functions (LumasetCore.h), which it calls.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"
#include "LumasetWindow.h"

class Lumaset : public LumasetWindow {
public:
    // The entry, given the program arguments. Refuses any runtime but 1.6
    // with one line on standard output and the failure box naming the
    // version found, and ends the process with code 1; otherwise builds the
    // main object and runs Tune, silently for exactly one argument "silent".
    // In interactive mode the object stays with the module while its window
    // is open.
    static void main(const std::vector<std::string> &args);

    // Builds the main object through the runtime (lumaset::runtime()): sets
    // m_JREPath from getJRE6Path and loads the logo from the application's
    // archive. No window exists until Tune shows it.
    Lumaset();
    Lumaset(const Lumaset &) = delete;
    Lumaset &operator=(const Lumaset &) = delete;

    // The class whose archive folder holds the logo, as the runtime names it.
    static constexpr const char *CLASS_NAME = "com.corvane.lumaset.Lumaset";
    // The image NAME that lies beside the class CLASS_NAME in the
    // application's archive, read through the runtime. Throws
    // std::runtime_error when it cannot be read or decoded.
    static ui::Image getImageFromJar(const char *className, const char *name);

protected:
    // OK in the window: writes VALUES through EditConf.
    void settingsChosen(const ParamsValues &values) override;
    // After the failure box of a write on OK: ends the process with code 1.
    void rewriteFailed() override;

private:
    // ---- Run flow (Lumaset.cpp) --------------------------------------------

    // The runtime's major version 1 to 9 from java.version ("1.1" .. "1.9",
    // tested in that order); 1 when there is no version text or no match.
    static int getJavaVMVersion();
    // The full path of deployment.properties in the user's deployment home,
    // learnt from the runtime's deployment library; none, with a trace on
    // standard error, when it cannot be learnt.
    static std::optional<std::string> getJRE6Path();
    // The run: read the settings file, then either rewrite it with the
    // silent values, confirm and end the process with code 0, or show the
    // window preset from it. Any failure is a trace on standard error and
    // the failure box, with no window and no write, and ends the process
    // with code 1.
    void Tune(bool silent);
    // Loads the logo; a logo that cannot be read leaves the window without it
    // and a trace on standard error.
    void loadImages();

    // ---- The settings file, through the core ----------------------------------

    // Reads the settings file at path into m_Args and m_EnabledJRE
    // (lumaset::ReadSettings); a failure throws IoError.
    void ParseFile(const std::string &path);
    // The switches of all enabled entries folded into one record.
    ParamsValues GetCheckboxValues() const;
    // Rewrites the file at m_JREPath for the enabled entries
    // (lumaset::RewriteSettings): atomic, and on failure left unchanged with
    // IoError thrown.
    void EditConf(const ParamsValues &values);

    // Full path of deployment.properties, or none when it could not be found.
    std::optional<std::string> m_JREPath;
    // What ParseFile read (lumaset::Settings): the args table and the enabled
    // entries in the order read, at most lumaset::ciJREMaxNumber.
    std::map<std::string, ParamsValues> m_Args;
    std::vector<std::string> m_EnabledJRE;
    // What loadImages read, for the window once Tune shows it; empty when it
    // could not be read.
    ui::Image m_Logo;
};
