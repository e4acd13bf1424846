// The JNI adapter against a stand-in for the runtime's function table, for
// what a real runtime cannot be made to do on demand: GetStringChars that
// fails with an exception pending (an OutOfMemoryError). JNI forbids any
// call but the exception and release calls while one is pending; the
// stand-in notes every call made so.
#include <jni.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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
struct FakeThrowable : _jthrowable {};

// The runtime as the adapter sees it through its function table.
struct FakeRuntime {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    JNIEnv env{};
    JavaVM vm{};

    bool pending = false;
    std::string calls;                     // every call, in order, one a line
    std::vector<std::string> withPending;  // those made with an exception pending
    std::map<std::string, FakeClass> classes;
    std::map<std::string, std::string> methods;  // "Class.name", the method's identity
    std::vector<std::unique_ptr<FakeString>> strings;
    FakeThrowable outOfMemory;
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

// Every call that JNI forbids while an exception is pending comes here first.
void enter(const char *call) {
    fake->calls += std::string(call) + (fake->pending ? " (exception pending)\n" : "\n");
    if (fake->pending) fake->withPending.push_back(call);
}

const std::string &methodName(jmethodID id) { return *reinterpret_cast<const std::string *>(id); }

jmethodID method(jclass cls, const char *name) {
    const std::string key = static_cast<FakeClass *>(cls)->name + "." + name;
    return reinterpret_cast<jmethodID>(&fake->methods.emplace(key, key).first->second);
}

FakeRuntime::FakeRuntime() {
    env.functions = &functions;
    vm.functions = &invoke;
    invoke.GetEnv = [](JavaVM *, void **out, jint) -> jint {
        *out = &fake->env;
        return JNI_OK;
    };
    functions.ExceptionCheck = [](JNIEnv *) -> jboolean { return fake->pending; };
    functions.ExceptionOccurred = [](JNIEnv *) -> jthrowable { return fake->pending ? &fake->outOfMemory : nullptr; };
    functions.ExceptionClear = [](JNIEnv *) { fake->pending = false; };
    functions.PushLocalFrame = [](JNIEnv *, jint) -> jint { return 0; };
    functions.PopLocalFrame = [](JNIEnv *, jobject) -> jobject { return nullptr; };
    functions.DeleteLocalRef = [](JNIEnv *, jobject) {};
    functions.ReleaseStringChars = [](JNIEnv *, jstring, const jchar *) {};
    functions.FindClass = [](JNIEnv *, const char *name) -> jclass {
        enter("FindClass");
        FakeClass &cls = fake->classes[name];
        cls.name = name;
        return &cls;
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
        return static_cast<FakeArray *>(array)->items[static_cast<size_t>(at)];
    };
    functions.NewString = [](JNIEnv *, const jchar *chars, jsize length) -> jstring {
        enter("NewString");
        return fake->NewString(std::u16string(reinterpret_cast<const char16_t *>(chars), length));
    };
    functions.GetStringLength = [](JNIEnv *, jstring text) -> jsize {
        enter("GetStringLength");
        return static_cast<jsize>(static_cast<FakeString *>(text)->text.size());
    };
    functions.GetStringChars = [](JNIEnv *, jstring text, jboolean *) -> const jchar * {
        enter("GetStringChars");
        const FakeString *string = static_cast<FakeString *>(text);
        if (string->failsChars) {
            fake->pending = true;
            return nullptr;
        }
        return reinterpret_cast<const jchar *>(string->text.c_str());
    };
    // System.getProperty: the property's text, or none.
    functions.CallStaticObjectMethodV = [](JNIEnv *, jclass, jmethodID id, va_list args) -> jobject {
        enter("CallStaticObjectMethod");
        EXPECT_EQ(methodName(id), "java/lang/System.getProperty");
        const FakeString *key = static_cast<FakeString *>(va_arg(args, jstring));
        std::string name(key->text.begin(), key->text.end());
        const auto found = fake->properties.find(name);
        if (found == fake->properties.end()) return nullptr;
        return fake->NewString(found->second, name == fake->failingProperty);
    };
    // Throwable.toString, of the one exception this runtime raises.
    functions.CallObjectMethodV = [](JNIEnv *, jobject, jmethodID id, va_list) -> jobject {
        enter("CallObjectMethod");
        EXPECT_EQ(methodName(id), "java/lang/Object.toString");
        return fake->NewString(u"java.lang.OutOfMemoryError: no room for the text");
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
    void Run(FakeArray &args) { runtime_.run(&runtime_.env, &runtime_.classes[kMain], &args); }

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

}  // namespace
