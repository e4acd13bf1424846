// The JNI adapter against a stand-in for the runtime's function table, for
// what a real runtime cannot be made to do on demand: GetStringChars or
// PushLocalFrame that fails with an exception pending (an OutOfMemoryError),
// an exception whose own toString fails. JNI forbids any call but the
// exception, release and frame calls while one is pending; the stand-in
// notes every call made so, and counts the local references left in each
// frame.
#include <jni.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime_api.h"

namespace {

std::function<void(const RuntimeApi *)> onMain;  // what the module's entry does

}  // namespace

extern "C" void runtimeMain(const RuntimeApi *api, int, char **) {
    if (onMain) onMain(api);
}

namespace {

struct FakeClass : _jclass {
    std::string name;
};
struct FakeString : _jstring {
    std::u16string text;
    bool failsChars = false;  // GetStringChars gives null with an exception pending
};
struct FakeArray : _jobjectArray {
    std::vector<jobject> items;
};
struct FakeThrowable : _jthrowable {
    explicit FakeThrowable(std::u16string text) : text(std::move(text)) {}
    std::u16string text;  // what its toString gives
    // How its toString fares: gives the text, throws, gives null, or gives a
    // text that GetStringChars fails on.
    enum Description { kText, kThrows, kNull, kUnreadable } description = kText;
};

// The runtime as the adapter sees it through its function table.
struct FakeRuntime {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    JNIEnv env{};
    JavaVM vm{};

    FakeThrowable *pending = nullptr;
    std::string calls;                     // every call, in order, one a line
    std::vector<std::string> withPending;  // those made with an exception pending
    std::vector<std::unique_ptr<FakeString>> strings;
    FakeThrowable outOfMemory{u"java.lang.OutOfMemoryError: no room for the text"};
    FakeThrowable noFrame{u"java.lang.OutOfMemoryError: no room for local references"};
    FakeThrowable fromToString{u"java.lang.IllegalStateException: no text"};  // what a failing toString throws
    bool failNextFrame = false;  // the next PushLocalFrame fails with noFrame pending
    std::vector<int> frames{0};  // local references alive in each frame, the native method's own first
    std::vector<std::unique_ptr<_jobject>> objects;
    std::vector<std::unique_ptr<FakeArray>> arrays;
    std::map<std::string, std::u16string> properties;
    std::string failingProperty;  // its text fails as GetStringChars gives it
    void(JNICALL *run)(JNIEnv *, jclass, jobjectArray) = nullptr;

    FakeRuntime();
    FakeString *NewString(std::u16string text, bool failsChars = false) {
        strings.push_back(std::make_unique<FakeString>());
        strings.back()->text = std::move(text);
        strings.back()->failsChars = failsChars;
        return strings.back().get();
    }
};
FakeRuntime *fake;

// Classes and method identities last as long as the process, as the
// adapter's own tables of what it loaded and found do.
std::map<std::string, FakeClass> classes;
std::map<std::string, std::string> methods;  // "Class.name", the method's identity

// Every call that JNI forbids while an exception is pending comes here first.
void enter(const char *call) {
    fake->calls += std::string(call) + (fake->pending ? " (exception pending)\n" : "\n");
    if (fake->pending) fake->withPending.push_back(call);
}

// A local reference made in the current frame.
template <typename T>
T *local(T *object) {
    if (object) ++fake->frames.back();
    return object;
}

FakeClass *fakeClass(const std::string &name) {
    FakeClass &cls = classes[name];
    cls.name = name;
    return &cls;
}

std::string narrow(jobject text) {
    const std::u16string &wide = static_cast<FakeString *>(text)->text;
    return std::string(wide.begin(), wide.end());
}

// Throwable.toString, as the exception's own fares.
jobject describe(const FakeThrowable *thrown) {
    switch (thrown->description) {
        case FakeThrowable::kThrows:
            fake->pending = &fake->fromToString;
            return nullptr;
        case FakeThrowable::kNull:
            return nullptr;
        case FakeThrowable::kUnreadable:
            return fake->NewString(thrown->text, true);
        case FakeThrowable::kText:
            break;
    }
    return fake->NewString(thrown->text);
}

const std::string &methodName(jmethodID id) { return *reinterpret_cast<const std::string *>(id); }

jmethodID method(jclass cls, const char *name) {
    const std::string key = static_cast<FakeClass *>(cls)->name + "." + name;
    return reinterpret_cast<jmethodID>(&methods.emplace(key, key).first->second);
}

FakeRuntime::FakeRuntime() {
    env.functions = &functions;
    vm.functions = &invoke;
    invoke.GetEnv = [](JavaVM *, void **out, jint) -> jint {
        *out = &fake->env;
        return JNI_OK;
    };
    functions.ExceptionCheck = [](JNIEnv *) -> jboolean { return fake->pending != nullptr; };
    functions.ExceptionOccurred = [](JNIEnv *) -> jthrowable { return local(fake->pending); };
    functions.ExceptionClear = [](JNIEnv *) { fake->pending = nullptr; };
    functions.PushLocalFrame = [](JNIEnv *, jint) -> jint {
        if (fake->failNextFrame) {
            fake->failNextFrame = false;
            fake->pending = &fake->noFrame;
            return JNI_ENOMEM;
        }
        fake->frames.push_back(0);
        return 0;
    };
    functions.PopLocalFrame = [](JNIEnv *, jobject) -> jobject {
        if (fake->frames.size() > 1)
            fake->frames.pop_back();
        else
            ADD_FAILURE() << "PopLocalFrame without a frame of its own";
        return nullptr;
    };
    functions.DeleteLocalRef = [](JNIEnv *, jobject object) {
        if (object) --fake->frames.back();
    };
    functions.ReleaseStringChars = [](JNIEnv *, jstring, const jchar *) {};
    functions.FindClass = [](JNIEnv *, const char *name) -> jclass {
        enter("FindClass");
        return local(fakeClass(name));
    };
    functions.NewGlobalRef = [](JNIEnv *, jobject object) {
        enter("NewGlobalRef");
        return object;
    };
    functions.GetMethodID = [](JNIEnv *, jclass cls, const char *name, const char *) {
        enter("GetMethodID");
        return method(cls, name);
    };
    functions.GetStaticMethodID = [](JNIEnv *, jclass cls, const char *name, const char *) {
        enter("GetStaticMethodID");
        return method(cls, name);
    };
    functions.RegisterNatives = [](JNIEnv *, jclass, const JNINativeMethod *natives, jint) -> jint {
        enter("RegisterNatives");
        fake->run = reinterpret_cast<void(JNICALL *)(JNIEnv *, jclass, jobjectArray)>(natives[0].fnPtr);
        return 0;
    };
    functions.GetArrayLength = [](JNIEnv *, jarray array) -> jsize {
        enter("GetArrayLength");
        return static_cast<jsize>(static_cast<FakeArray *>(array)->items.size());
    };
    functions.GetObjectArrayElement = [](JNIEnv *, jobjectArray array, jsize at) {
        enter("GetObjectArrayElement");
        return local(static_cast<FakeArray *>(array)->items[static_cast<size_t>(at)]);
    };
    functions.NewString = [](JNIEnv *, const jchar *chars, jsize length) -> jstring {
        enter("NewString");
        return local(fake->NewString(std::u16string(reinterpret_cast<const char16_t *>(chars), length)));
    };
    functions.GetStringLength = [](JNIEnv *, jstring text) -> jsize {
        enter("GetStringLength");
        return static_cast<jsize>(static_cast<FakeString *>(text)->text.size());
    };
    functions.GetStringChars = [](JNIEnv *, jstring text, jboolean *) -> const jchar * {
        enter("GetStringChars");
        const FakeString *string = static_cast<FakeString *>(text);
        if (string->failsChars) {
            fake->pending = &fake->outOfMemory;
            return nullptr;
        }
        return reinterpret_cast<const jchar *>(string->text.c_str());
    };
    // System.getProperty: the property's text, or none.
    functions.CallStaticObjectMethodV = [](JNIEnv *, jclass, jmethodID id, va_list args) -> jobject {
        enter("CallStaticObjectMethod");
        EXPECT_EQ(methodName(id), "java/lang/System.getProperty");
        const std::string name = narrow(va_arg(args, jstring));
        const auto found = fake->properties.find(name);
        if (found == fake->properties.end()) return nullptr;
        return local(fake->NewString(found->second, name == fake->failingProperty));
    };
    // Throwable.toString; and the way to a class in an archive (File.toURI,
    // URI.toURL, URLClassLoader.loadClass), where every class is found.
    functions.CallObjectMethodV = [](JNIEnv *, jobject object, jmethodID id, va_list args) -> jobject {
        enter("CallObjectMethod");
        const std::string &name = methodName(id);
        if (name == "java/lang/Object.toString") return local(describe(static_cast<FakeThrowable *>(object)));
        if (name == "java/net/URLClassLoader.loadClass") return local(fakeClass(narrow(va_arg(args, jstring))));
        fake->objects.push_back(std::make_unique<_jobject>());
        return local(fake->objects.back().get());
    };
    functions.NewObjectV = [](JNIEnv *, jclass, jmethodID, va_list) -> jobject {
        enter("NewObject");
        fake->objects.push_back(std::make_unique<_jobject>());
        return local(fake->objects.back().get());
    };
    functions.NewObjectArray = [](JNIEnv *, jsize length, jclass, jobject item) -> jobjectArray {
        enter("NewObjectArray");
        fake->arrays.push_back(std::make_unique<FakeArray>());
        fake->arrays.back()->items.assign(static_cast<size_t>(length), item);
        return local(fake->arrays.back().get());
    };
    // System.exit: names itself and ends the process, with 99 when a call
    // met a pending exception.
    functions.CallStaticVoidMethodV = [](JNIEnv *, jclass, jmethodID id, va_list args) {
        enter("CallStaticVoidMethod");
        const jint code = va_arg(args, jint);
        std::fprintf(stderr, "%s(%d)\n", methodName(id).c_str(), static_cast<int>(code));
        if (!fake->withPending.empty()) std::fprintf(stderr, "calls:\n%s", fake->calls.c_str());
        std::fflush(stderr);
        std::_Exit(fake->withPending.empty() ? code : 99);
    };
}

class JniAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &runtime_;
        ASSERT_EQ(JNI_OnLoad(&runtime_.vm, nullptr), JNI_VERSION_1_6);
        ASSERT_TRUE(runtime_.run);
        ASSERT_TRUE(runtime_.withPending.empty());
        runtime_.calls.clear();  // only those of the test are told
    }
    void TearDown() override {
        onMain = nullptr;
        fake = nullptr;
    }

    // The main class's native method, as the main class calls it.
    void Run(FakeArray &args) { runtime_.run(&runtime_.env, &classes[kMain], &args); }

    static constexpr const char *kMain = "com/corvane/lumaset/Lumaset";
    FakeRuntime runtime_;
};

TEST_F(JniAdapter, AnArgumentTheRuntimeCannotGiveEndsTheRunThroughSystemExitWithTheExceptionCleared) {
    FakeArray args;
    args.items = {runtime_.NewString(u"silent", true)};
    EXPECT_EXIT(Run(args), ::testing::ExitedWithCode(1),
                "Lumaset: argument 0 is no valid text\njava/lang/System.exit\\(1\\)");
}

TEST_F(JniAdapter, APropertyTheRuntimeCannotGiveFailsWithItsExceptionAndTheNextCallsWork) {
    runtime_.properties = {{"java.version", u"1.6.0_45"}, {"file.separator", u"/"}};
    runtime_.failingProperty = "java.version";
    std::vector<std::string> seen;
    onMain = [&](const RuntimeApi *api) {
        for (const char *name : {"java.version", "file.separator", "no.such.property"}) {
            const char *value = api->getProperty(name);
            seen.push_back(std::string(name) + "=" + (value ? value : "(none)"));
        }
        seen.push_back(api->lastError());
    };
    FakeArray args;
    Run(args);
    EXPECT_EQ(seen, (std::vector<std::string>{"java.version=(none)", "file.separator=/", "no.such.property=(none)",
                                              "java.version: java.lang.OutOfMemoryError: no room for the text"}));
    EXPECT_EQ(runtime_.withPending, std::vector<std::string>{}) << runtime_.calls;
    EXPECT_FALSE(runtime_.pending);
}

TEST_F(JniAdapter, AnExceptionWhoseOwnTextCannotBeHadIsToldAsAJavaExceptionAndCleared) {
    runtime_.properties = {{"java.version", u"1.6.0_45"}, {"file.separator", u"/"}};
    runtime_.failingProperty = "java.version";
    for (const auto description : {FakeThrowable::kThrows, FakeThrowable::kNull, FakeThrowable::kUnreadable}) {
        SCOPED_TRACE(description);
        runtime_.outOfMemory.description = description;
        runtime_.calls.clear();
        runtime_.frames = {0};
        std::vector<std::string> seen;
        onMain = [&](const RuntimeApi *api) {
            const char *value = api->getProperty("java.version");
            seen.push_back(value ? value : "(none)");
            seen.push_back(api->lastError());
            value = api->getProperty("file.separator");
            seen.push_back(value ? value : "(none)");
        };
        FakeArray args;
        Run(args);
        EXPECT_EQ(seen, (std::vector<std::string>{"(none)", "java.version: a Java exception", "/"}));
        EXPECT_EQ(runtime_.withPending, std::vector<std::string>{}) << runtime_.calls;
        EXPECT_FALSE(runtime_.pending);
        EXPECT_EQ(runtime_.frames, std::vector<int>{0});
    }
}

TEST_F(JniAdapter, ACallWhoseLocalFrameCannotBeMadeFailsWithTheFramesExceptionAndTheNextCallWorks) {
    runtime_.properties = {{"file.separator", u"/"}};
    const std::string noFrame = ": java.lang.OutOfMemoryError: no room for local references";
    struct Case {
        const char *call;
        bool (*fails)(const RuntimeApi *);  // makes the call with its frame failing; true when it failed
        std::string error;
    };
    // The adapter keeps each class it loaded and loads it again with no
    // frame: the class of the failing loadClass is one never loaded.
    const Case cases[] = {
        {"getProperty",
         [](const RuntimeApi *api) {
             fake->failNextFrame = true;
             return !api->getProperty("file.separator");
         },
         "System.getProperty(file.separator)" + noFrame},
        {"readResource",
         [](const RuntimeApi *api) {
             void *data = nullptr;
             size_t size = 0;
             fake->failNextFrame = true;
             return api->readResource("com/corvane/lumaset/lock.gif", &data, &size) == -1;
         },
         "the resource com/corvane/lumaset/lock.gif" + noFrame},
        {"loadClass",
         [](const RuntimeApi *api) {
             fake->failNextFrame = true;
             return !api->loadClass("/tmp/archive.jar", "com.example.Config");
         },
         "class com.example.Config from /tmp/archive.jar" + noFrame},
        {"a text method",
         [](const RuntimeApi *api) {
             RuntimeClass *cls = api->loadClass("/tmp/archive.jar", "com.example.Settings");
             void *address = cls ? api->getMethod(cls, "getUserHome") : nullptr;
             if (!address) return false;
             RuntimeTextMethod method;
             std::memcpy(&method, &address, sizeof method);
             char text[64];
             fake->failNextFrame = true;
             return method(text, sizeof text) == -1;
         },
         "com.example.Settings.getUserHome" + noFrame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        runtime_.calls.clear();
        runtime_.frames = {0};
        std::vector<std::string> seen;
        onMain = [&](const RuntimeApi *api) {
            seen.push_back(c.fails(api) ? "failed" : "did not fail");
            seen.push_back(api->lastError());
            const char *value = api->getProperty("file.separator");
            seen.push_back(value ? value : "(none)");
        };
        FakeArray args;
        Run(args);
        EXPECT_EQ(seen, (std::vector<std::string>{"failed", c.error, "/"}));
        EXPECT_EQ(runtime_.withPending, std::vector<std::string>{}) << runtime_.calls;
        EXPECT_FALSE(runtime_.pending);
        EXPECT_FALSE(runtime_.failNextFrame);
        EXPECT_EQ(runtime_.frames, std::vector<int>{0}) << "references or frames left";
    }
}

}  // namespace
