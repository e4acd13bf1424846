// The module's second host: a real Java runtime. The archive's main class
// (com.corvane.lumaset.Lumaset, tuner/app/java) copies the module out of its
// archive, loads it with System.load and calls its one native method, run;
// this file gives the module's entry (runtimeMain) the runtime interface
// (runtime_api.h) over JNI, as the stand-in javaw.exe gives it directly.
// Nothing else in the module sees a JNIEnv.
//
// Texts cross as UTF-16 (GetStringChars, NewString), never as the modified
// UTF-8 of the ...UTF... calls, which would turn a character outside the
// basic plane into six bytes that are no UTF-8.
#include <jni.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io_block.h"
#include "module_copies.h"
#include "runtime_api.h"
#include "runtime_buffer.h"
#include "runtime_guard.h"
#include "utf16.h"

#ifdef _WIN32
#include <windows.h>

#include "message_pump.h"
#else
#include <dlfcn.h>
#endif

// The module's entry, which the stand-in host calls directly.
extern "C" void runtimeMain(const RuntimeApi *api, int argc, char **argv);

struct RuntimeClass {
    jclass cls;  // global reference
    std::string name;
};

namespace {

const char kMainClass[] = "com/corvane/lumaset/Lumaset";

// What the module uses of the runtime, looked up once when it is loaded.
struct Java {
    JavaVM *vm;
    jclass mainClass;
    jclass system, file, uri, url, urlClassLoader, object, inputStream, classClass;
    jmethodID getProperty, exit;
    jmethodID getResourceAsStream, read, close;
    jmethodID newFile, toUri, toUrl, newUrlClassLoader, loadClass;
    jmethodID toString;
};
Java java;

std::mutex state;                     // guards the tables below
std::set<std::string> propertyTexts;  // every text getProperty gave, for the process's life
std::map<std::string, std::unique_ptr<RuntimeClass>> classes;

using lumaset::lastError;
using lumaset::setLastError;

// The calling thread's JNIEnv; a thread that the runtime does not know yet
// is attached for good.
JNIEnv *currentEnv() {
    JNIEnv *env = nullptr;
    if (java.vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
    if (java.vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) == JNI_OK) return env;
    setLastError("this thread cannot reach the Java runtime");
    return nullptr;
}

// Releases every local reference made inside one call of the interface.
// When none can be pushed, its OutOfMemoryError stays pending for the
// caller to tell (failed).
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv *env) : env_(env), pushed_(env->PushLocalFrame(16) == 0) {}
    LocalFrame(const LocalFrame &) = delete;
    LocalFrame &operator=(const LocalFrame &) = delete;
    ~LocalFrame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    bool ok() const { return pushed_; }

private:
    JNIEnv *env_;
    bool pushed_;
};

bool toUtf8(JNIEnv *env, jstring text, std::string *out) {
    const jsize length = env->GetStringLength(text);
    const jchar *chars = env->GetStringChars(text, nullptr);
    if (!chars) return false;
    static_assert(sizeof(jchar) == sizeof(char16_t), "JNI characters are UTF-16 units");
    bool converted =
        lumaset::utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(chars), length), out);
    env->ReleaseStringChars(text, chars);
    return converted;
}

jstring newString(JNIEnv *env, const std::string &utf8) {
    std::u16string wide;
    if (!lumaset::utf16::toUtf16(utf8, &wide)) return nullptr;
    return env->NewString(reinterpret_cast<const jchar *>(wide.data()), static_cast<jsize>(wide.size()));
}

// A pending exception becomes the last error, "WHAT: the exception", and is
// cleared; true when there was one. Its references go at once: there may be
// no frame of the call's own to hold them (LocalFrame).
bool failed(JNIEnv *env, const std::string &what) {
    if (!env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text = "a Java exception";
    jstring description = static_cast<jstring>(env->CallObjectMethod(thrown, java.toString));
    if (env->ExceptionCheck() || !description || !toUtf8(env, description, &text)) env->ExceptionClear();
    if (description) env->DeleteLocalRef(description);
    env->DeleteLocalRef(thrown);
    setLastError(what + ": " + text);
    return true;
}

// A Java text given to the module as UTF-8: false, with the last error set,
// when there is none or it is no well-formed text.
bool textResult(JNIEnv *env, jobject result, const std::string &what, std::string *out) {
    if (failed(env, what)) return false;
    if (!result) {
        setLastError(what + " gave no text");
        return false;
    }
    if (!toUtf8(env, static_cast<jstring>(result), out)) {
        if (!failed(env, what)) setLastError(what + " gave no well-formed text");
        return false;
    }
    return true;
}

// --- the runtime interface ---------------------------------------------------

const char *getProperty(const char *name) {
    JNIEnv *env = name ? currentEnv() : nullptr;
    if (!env) return nullptr;
    LocalFrame frame(env);
    const std::string what = std::string("System.getProperty(") + name + ")";
    jstring key = frame.ok() ? newString(env, name) : nullptr;
    if (!key) {
        failed(env, what);
        return nullptr;
    }
    jobject value = env->CallStaticObjectMethod(java.system, java.getProperty, key);
    std::string text;
    if (failed(env, what) || !value || !textResult(env, value, name, &text)) return nullptr;
    std::lock_guard<std::mutex> lock(state);
    return propertyTexts.insert(text).first->c_str();
}

int readResource(const char *path, void **data, size_t *size) {
    if (!path || !data || !size) {
        setLastError("readResource: null argument");
        return -1;
    }
    JNIEnv *env = currentEnv();
    if (!env) return -1;
    LocalFrame frame(env);
    const std::string what = std::string("the resource ") + path;
    jstring name = frame.ok() ? newString(env, std::string("/") + path) : nullptr;
    if (!name) {
        if (!failed(env, what)) setLastError(what + ": no valid name");
        return -1;
    }
    // The main class's own resource: the application's archive.
    jobject in = env->CallObjectMethod(java.mainClass, java.getResourceAsStream, name);
    if (failed(env, what)) return -1;
    if (!in) {
        setLastError(what + " is not in the application's archive");
        return -1;
    }
    std::vector<unsigned char> bytes;
    jbyteArray block = env->NewByteArray(static_cast<jsize>(lumaset::kIoBlockSize));
    while (block) {
        jint got = env->CallIntMethod(in, java.read, block);
        if (env->ExceptionCheck() || got < 0) break;
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(got));
        env->GetByteArrayRegion(block, 0, got, reinterpret_cast<jbyte *>(bytes.data() + at));
        if (env->ExceptionCheck()) break;
    }
    // Cleared before the next call: no JNI call may meet a pending exception.
    const bool readFailed = failed(env, "reading " + what) || !block;
    env->CallVoidMethod(in, java.close);
    if (readFailed || failed(env, "closing " + what)) return -1;
    return lumaset::handOverResource(bytes, data, size);
}

// A class loader over the one archive, whose parent is the runtime's own
// (bootstrap) loader: the application's class path, which names a deploy.jar
// beside the archive in the launcher's temporary folder, is not asked, so
// that a planted one cannot stand in for the runtime's library.
RuntimeClass *loadClass(const char *archivePath, const char *className) {
    if (!archivePath || !className) {
        setLastError("loadClass: null argument");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(state);
    const std::string key = std::string(archivePath) + '\n' + className;
    auto known = classes.find(key);
    if (known != classes.end()) return known->second.get();

    JNIEnv *env = currentEnv();
    if (!env) return nullptr;
    LocalFrame frame(env);
    const std::string what = std::string("class ") + className + " from " + archivePath;
    jstring path = frame.ok() ? newString(env, archivePath) : nullptr;
    jstring name = path ? newString(env, className) : nullptr;
    if (!name) {
        if (!failed(env, what)) setLastError(what + ": no valid text");
        return nullptr;
    }
    // Each step only from a result and no exception: no JNI call may meet a
    // pending exception.
    const auto next = [env](jobject result) { return result && !env->ExceptionCheck(); };
    jobject file = env->NewObject(java.file, java.newFile, path);
    jobject uri = next(file) ? env->CallObjectMethod(file, java.toUri) : nullptr;
    jobject url = next(uri) ? env->CallObjectMethod(uri, java.toUrl) : nullptr;
    jobjectArray urls = next(url) ? env->NewObjectArray(1, java.url, url) : nullptr;
    jobject loader = next(urls) ? env->NewObject(java.urlClassLoader, java.newUrlClassLoader, urls, nullptr) : nullptr;
    jobject cls = next(loader) ? env->CallObjectMethod(loader, java.loadClass, name) : nullptr;
    if (failed(env, what)) return nullptr;
    jclass global = cls ? static_cast<jclass>(env->NewGlobalRef(cls)) : nullptr;
    if (!global) {
        setLastError(what + ": not loaded");
        return nullptr;
    }
    auto loaded = std::make_unique<RuntimeClass>(RuntimeClass{global, className});
    RuntimeClass *result = loaded.get();
    classes.emplace(key, std::move(loaded));
    return result;
}

// A static Java method that gives a text, reached through a plain C
// function (RuntimeTextMethod), which carries no context: each method found
// takes one of a few fixed functions, each bound to its own slot.
struct TextMethod {
    jclass cls;
    jmethodID id;
    std::string name;
};
constexpr size_t kTextMethodSlots = 8;
TextMethod textMethods[kTextMethodSlots];
size_t textMethodCount = 0;

long callTextMethod(const TextMethod &method, char *buf, size_t size) noexcept {
    try {
        JNIEnv *env = currentEnv();
        if (!env) return -1;
        LocalFrame frame(env);
        if (!frame.ok()) {
            if (!failed(env, method.name)) setLastError(method.name + ": out of memory");
            return -1;
        }
        jobject result = env->CallStaticObjectMethod(method.cls, method.id);
        std::string text;
        if (!textResult(env, result, method.name, &text)) return -1;
        if (buf && size > 0) std::snprintf(buf, size, "%s", text.c_str());
        return static_cast<long>(text.size());
    } catch (...) {
        setLastError(method.name + ": out of memory");
        return -1;
    }
}

template <size_t Slot>
long textMethodSlot(char *buf, size_t size) {
    return callTextMethod(textMethods[Slot], buf, size);
}

template <size_t... Slots>
constexpr auto makeSlots(std::index_sequence<Slots...>) {
    return std::array<RuntimeTextMethod, sizeof...(Slots)>{&textMethodSlot<Slots>...};
}
constexpr auto kTextMethodFunctions = makeSlots(std::make_index_sequence<kTextMethodSlots>());

void *getMethod(RuntimeClass *cls, const char *name) {
    if (!cls || !name) {
        setLastError("getMethod: null argument");
        return nullptr;
    }
    JNIEnv *env = currentEnv();
    if (!env) return nullptr;
    std::lock_guard<std::mutex> lock(state);
    const std::string what = cls->name + "." + name;
    jmethodID id = env->GetStaticMethodID(cls->cls, name, "()Ljava/lang/String;");
    if (failed(env, "class " + cls->name + " has no static method " + name + "() giving a String") || !id)
        return nullptr;
    size_t slot = 0;
    while (slot < textMethodCount && textMethods[slot].id != id)
        ++slot;
    if (slot == textMethodCount) {
        if (slot == kTextMethodSlots) {
            setLastError(what + ": too many methods");
            return nullptr;
        }
        textMethods[slot] = {cls->cls, id, what};
        ++textMethodCount;
    }
    RuntimeTextMethod function = kTextMethodFunctions[slot];
    void *address;
    static_assert(sizeof address == sizeof function, "code and data pointers differ");
    std::memcpy(&address, &function, sizeof address);
    return address;
}

// Through the runtime's own exit, so that it ends as a Java program ends.
[[noreturn]] void exitProcess(int code) {
#ifdef _WIN32
    // A window procedure that ends the process again while its window is
    // being destroyed here skips straight to the end.
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        lumaset::win32::destroyThreadWindows();
    }
#endif
    std::fflush(nullptr);
    if (JNIEnv *env = currentEnv()) {
        // What failed before (a text the runtime could not give) is told
        // already; System.exit must not meet its exception.
        env->ExceptionClear();
        env->CallStaticVoidMethod(java.system, java.exit, static_cast<jint>(code));
        env->ExceptionClear();
    }
    // The runtime refused (a security manager): the process ends all the same.
    std::fflush(nullptr);
    std::_Exit(code);
}

const RuntimeApi kApi = lumaset::hostApi<getProperty, readResource, loadClass, getMethod, exitProcess>();

// --- copies of the module ----------------------------------------------------

// The copies of earlier runs go (Windows), or this run's own (natively).
void sweepCopies() noexcept try {
#ifdef _WIN32
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&sweepCopies), &self))
        return;
    // Room for a long path: the temporary folder may lie deep.
    std::vector<wchar_t> path(32768);
    DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length > 0 && length < path.size()) lumaset::jni::sweepStaleCopies(std::wstring(path.data(), length));
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&sweepCopies), &info) && info.dli_fname)
        lumaset::jni::removeCopy(info.dli_fname);
#endif
} catch (...) {
    // Out of memory: the copies wait for the next run.
}

// --- the native method and the module's load ---------------------------------

void JNICALL run(JNIEnv *env, jclass, jobjectArray args) {
    try {
        std::vector<std::string> texts;
        const jsize count = args ? env->GetArrayLength(args) : 0;
        for (jsize i = 0; i < count; ++i) {
            jstring arg = static_cast<jstring>(env->GetObjectArrayElement(args, i));
            std::string text;
            if (env->ExceptionCheck() || (arg && !toUtf8(env, arg, &text))) {
                std::fprintf(stderr, "Lumaset: argument %d is no valid text\n", static_cast<int>(i));
                exitProcess(1);
            }
            texts.push_back(text);
            if (arg) env->DeleteLocalRef(arg);
        }
        std::vector<char *> argv;
        for (std::string &text : texts)
            argv.push_back(&text[0]);
        argv.push_back(nullptr);
        runtimeMain(&kApi, count, argv.data());
    } catch (...) {
        std::fprintf(stderr, "Lumaset: out of memory\n");
        exitProcess(1);
    }
#ifdef _WIN32
    lumaset::win32::dispatchWhileWindowsExist();
    std::fflush(nullptr);
    lumaset::win32::destroyThreadWindows();
#endif
    std::fflush(nullptr);
}

jclass globalClass(JNIEnv *env, const char *name) {
    jclass local = env->FindClass(name);
    if (!local) return nullptr;
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

// Every class and method the interface uses; false with an exception pending
// when one is missing.
bool lookUp(JNIEnv *env) {
    Java &j = java;
    return (j.mainClass = globalClass(env, kMainClass)) && (j.system = globalClass(env, "java/lang/System")) &&
           (j.file = globalClass(env, "java/io/File")) && (j.uri = globalClass(env, "java/net/URI")) &&
           (j.url = globalClass(env, "java/net/URL")) &&
           (j.urlClassLoader = globalClass(env, "java/net/URLClassLoader")) &&
           (j.object = globalClass(env, "java/lang/Object")) &&
           (j.inputStream = globalClass(env, "java/io/InputStream")) &&
           (j.getProperty =
                env->GetStaticMethodID(j.system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;")) &&
           (j.exit = env->GetStaticMethodID(j.system, "exit", "(I)V")) &&
           (j.classClass = globalClass(env, "java/lang/Class")) &&
           (j.getResourceAsStream =
                env->GetMethodID(j.classClass, "getResourceAsStream", "(Ljava/lang/String;)Ljava/io/InputStream;")) &&
           (j.read = env->GetMethodID(j.inputStream, "read", "([B)I")) &&
           (j.close = env->GetMethodID(j.inputStream, "close", "()V")) &&
           (j.newFile = env->GetMethodID(j.file, "<init>", "(Ljava/lang/String;)V")) &&
           (j.toUri = env->GetMethodID(j.file, "toURI", "()Ljava/net/URI;")) &&
           (j.toUrl = env->GetMethodID(j.uri, "toURL", "()Ljava/net/URL;")) &&
           (j.newUrlClassLoader =
                env->GetMethodID(j.urlClassLoader, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V")) &&
           (j.loadClass = env->GetMethodID(j.urlClassLoader, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;")) &&
           (j.toString = env->GetMethodID(j.object, "toString", "()Ljava/lang/String;"));
}

}  // namespace

// Called by System.load: registers run on the main class (one table, and no
// exported name per method) and sweeps the copies of earlier runs. A failure
// leaves an UnsatisfiedLinkError that names what is missing, which the main
// class reports in its one line.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
    JNIEnv *env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    java.vm = vm;
    sweepCopies();
    static const JNINativeMethod methods[] = {
        {const_cast<char *>("run"), const_cast<char *>("([Ljava/lang/String;)V"), reinterpret_cast<void *>(&run)},
    };
    if (!lookUp(env) || env->RegisterNatives(java.mainClass, methods, 1) != JNI_OK) {
        setLastError("cannot register the native method of com.corvane.lumaset.Lumaset");
        failed(env, "the class com.corvane.lumaset.Lumaset or what the module needs of the runtime");
        jclass error = env->FindClass("java/lang/UnsatisfiedLinkError");
        if (error) env->ThrowNew(error, lastError());
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}
