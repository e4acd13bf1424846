// The tuner's entry and run flow: the module entry that the runtime calls,
// the version gate, the construction of the main object (the lookup of
// deployment.properties through the runtime's deployment library, the logo
// from the application's archive), and the one pass in either mode.
#include "Lumaset.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FailureBox.h"
#include "JarFileLoader.h"
#include "Runtime.h"
#include "MessageBox.h"
#include "SettingsFile.h"

namespace {

// The main object of an interactive run. Its window outlives the entry (the
// host dispatches its messages after the entry has returned), so the module
// keeps it; it goes when the host unloads the module, after the window.
std::unique_ptr<Lumaset> application;

// The texts of this file are kept exactly: docs/kept-on-purpose.md.
const char kSilentArgument[] = "silent";
const char kWrongVersion[] = "WRONG JAVA VERSION DETECTED";
const char kLogoName[] = "lock.gif";

// Ends a run that failed, after its failure box, with a code that is not 0.
void endFailedRun() { lumaset::runtime().exitProcess(1); }

// The version box's reason: the version found and the one needed.
std::string wrongVersionReason() {
    const std::optional<std::string> version = lumaset::getProperty("java.version");
    const std::string found = version && !version->empty() ? "Java " + *version : "a Java that gives no version";
    return "This runtime is " + found + "; Java 1.6 is needed";
}

}  // namespace

void Lumaset::main(const std::vector<std::string> &args) {
    if (getJavaVMVersion() != 6) {
        std::printf("%s\n", kWrongVersion);
        std::fflush(stdout);
        ui::showFailure(nullptr, wrongVersionReason());
        endFailedRun();
        return;
    }
    auto app = std::make_unique<Lumaset>();
    const bool silent = args.size() == 1 && args[0] == kSilentArgument;
    app->Tune(silent);
    if (app->window()) application = std::move(app);
}

Lumaset::Lumaset() {
    m_JREPath = getJRE6Path();
    loadImages();
}

void Lumaset::loadImages() {
    lumaset::runGuarded("Lumaset.loadImages", [&] { m_Logo = getImageFromJar(CLASS_NAME, kLogoName); });
}

ui::Image Lumaset::getImageFromJar(const char *className, const char *name) {
    const RuntimeApi &runtime = lumaset::runtime();
    if (!runtime.readResource || !runtime.freeBuffer) {
        throw std::runtime_error("the runtime interface cannot read resources");
    }
    // Beside the class: its package as a folder of the archive.
    std::string path(className);
    size_t lastDot = path.find_last_of('.');
    path = lastDot == std::string::npos ? std::string() : path.substr(0, lastDot + 1);
    for (char &c : path) {
        if (c == '.') c = '/';
    }
    path += name;
    void *data = nullptr;
    size_t size = 0;
    if (runtime.readResource(path.c_str(), &data, &size) != 0) {
        throw std::runtime_error("cannot read " + path + " from the archive: " + lumaset::runtimeLastError());
    }
    ui::Image image = ui::Image::decode(data, size);
    runtime.freeBuffer(data);
    if (image.empty()) throw std::runtime_error(std::string(name) + " is not an image that can be decoded");
    return image;
}

int Lumaset::getJavaVMVersion() {
    std::optional<std::string> version = lumaset::getProperty("java.version");
    if (!version) return 1;
    static const char *const prefixes[] = {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9"};
    for (int i = 0; i < 9; ++i) {
        if (version->compare(0, 3, prefixes[i]) == 0) return i + 1;
    }
    return 1;
}

std::optional<std::string> Lumaset::getJRE6Path() {
    std::optional<std::string> path;
    lumaset::runGuarded("Lumaset.getJRE6Path", [&] {
        RuntimeClass *config = JarFileLoader::loadClassFromJAR("deploy.jar", "com.sun.deploy.config.Config");
        const RuntimeApi &api = lumaset::runtime();
        void *method = api.getMethod(config, "getUserHome");
        if (!method) throw lumaset::RuntimeError(lumaset::runtimeLastError());
        auto getUserHome = reinterpret_cast<RuntimeTextMethod>(method);
        // The folder's length is known only after a first call.
        std::vector<char> buffer(260);
        long length = getUserHome(buffer.data(), buffer.size());
        if (length >= 0 && static_cast<size_t>(length) >= buffer.size()) {
            buffer.resize(static_cast<size_t>(length) + 1);
            length = getUserHome(buffer.data(), buffer.size());
        }
        if (length < 0 || static_cast<size_t>(length) >= buffer.size())
            throw lumaset::RuntimeError("com.sun.deploy.config.Config.getUserHome failed");
        path = std::string(buffer.data(), static_cast<size_t>(length)) + lumaset::fileSeparator() +
               "deployment.properties";
    });
    return path;
}

void Lumaset::ParseFile(const std::string &path) {
    // Opened, read once and closed again before anything is written. A run
    // that is to change the file puts back an original that an earlier swap
    // left under the backup name.
    lumaset::SettingsFile file(path);
    const std::string recovered = file.Stranded() ? file.PutBack() : file.BackupNote();
    if (!recovered.empty()) std::fprintf(stderr, "%s\n", recovered.c_str());
    lumaset::Settings read = lumaset::ReadSettings(file);
    m_Args = std::move(read.m_Args);
    m_EnabledJRE = std::move(read.m_EnabledJRE);
}

Lumaset::ParamsValues Lumaset::GetCheckboxValues() const { return lumaset::FoldCheckboxValues(m_Args, m_EnabledJRE); }

void Lumaset::EditConf(const ParamsValues &values) { lumaset::RewriteSettings(m_JREPath, m_EnabledJRE, values); }

void Lumaset::settingsChosen(const ParamsValues &values) { EditConf(values); }

void Lumaset::rewriteFailed() { endFailedRun(); }

void Lumaset::Tune(bool silent) {
    bool written = false;
    const auto run = [&] {
        if (!m_JREPath) throw lumaset::IoError("the location of deployment.properties is not known");
        // Opened, read and closed before anything is written.
        ParseFile(*m_JREPath);
        if (!silent) {
            ShowUI(GetCheckboxValues(), std::move(m_Logo));
            return;
        }
        EditConf(lumaset::SilentValues());
        written = true;
        {
            ui::HiddenFrame owner;
            if (!owner.get()) throw std::runtime_error("the message box's owner frame cannot be created");
            // Typed ERROR, which draws no icon: kept exactly: docs/kept-on-purpose.md.
            MessageBox box(owner.get(), "Java settings changed",
                           {"Java plugin settings have been successfully changed"}, MessageBox::OK_BUTTON,
                           MessageBox::ERROR);
            box.show();
        }
        // Does not return: the runtime destroys the thread's windows and
        // unloads the modules; the main object goes with the process.
        lumaset::runtime().exitProcess(0);
    };
    const bool done = lumaset::runGuarded("Lumaset.Tune", run, [&](const std::string &reason) {
        // A confirmation that cannot be shown does not undo the write.
        if (!written) ui::showFailure(nullptr, reason);
    });
    if (!done && !written) endFailedRun();
}
