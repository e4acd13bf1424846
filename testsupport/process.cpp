/*
 * Runs a command line as a child process with input from NUL and output and error redirected to
 * temporary files, inside a job object so that the child and whatever it starts can be killed
 * together. The constructor creates the capture files, builds the child's environment from this
 * process's, starts it suspended, assigns it to the job and only then resumes it. finish waits up
 * to the time-out; on a time-out it first records the windows of the job's processes, then kills
 * them, and in every case reads the exit code and both captures. The destructor kills a child
 * still running, closes the job and deletes the capture files, so finish must come before it.
 */
#include "testsupport.h"

#include "files.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>

namespace testsupport {
namespace {

// Reads GetLastError at once, so it must be called before anything else can change the error; the
// constructor saves and restores it for that reason.
std::string lastErrorText(const char *what) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s failed (error %lu)", what, GetLastError());
    return buf;
}

std::string tempCapturePath(const wchar_t *prefix) {
    wchar_t path[MAX_PATH + 1];
    std::string dir = tempFolder();
    // With 0 as the unique number, GetTempFileNameW creates a new empty file with a unique name,
    // which openInheritable then truncates and reopens.
    if (dir.empty() || GetTempFileNameW(wide(dir).c_str(), prefix, 0, path) == 0) {
        throw std::runtime_error(lastErrorText("creating a capture file"));
    }
    return utf8(path);
}

lumaset::win32::Handle openInheritable(const std::string &path) {
    // The inheritable handle lets the child, created with inheritance on, use it as its standard
    // output or error.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    lumaset::win32::Handle h(CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        throw std::runtime_error(lastErrorText(("opening " + path).c_str()));
    }
    return h;
}

// The parent's environment with the requested changes, as a sorted wide block.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>> &changes) {
    // Windows variable names ignore case, so entries are merged under an upper-cased key, and the
    // map's order gives the sorted block; NAMES keeps the spelling last seen for each key.
    std::map<std::wstring, std::wstring> vars;  // keyed by upper-case name
    std::map<std::wstring, std::wstring> names;
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *p = block; p && *p; p += std::wcslen(p) + 1) {
        std::wstring entry(p);
        // The search starts at 1 so that names that begin with "=" (the per-drive current folders,
        // such as "=C:") keep their leading sign.
        size_t eq = entry.find(L'=', 1);
        if (eq == std::wstring::npos) continue;
        std::wstring name = entry.substr(0, eq);
        std::wstring key = name;
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
        vars[key] = entry.substr(eq + 1);
        names[key] = name;
    }
    if (block) FreeEnvironmentStringsW(block);
    for (const auto &change : changes) {
        std::wstring name = wide(change.first);
        std::wstring key = name;
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
        // An empty value removes the variable instead of setting it empty.
        if (change.second.empty()) {
            vars.erase(key);
            names.erase(key);
        } else {
            vars[key] = wide(change.second);
            names[key] = name;
        }
    }
    std::wstring out;
    for (const auto &var : vars) {
        out += names[var.first] + L"=" + var.second;
        out.push_back(L'\0');
    }
    // The extra terminator ends the block with two nulls.
    out.push_back(L'\0');
    return out;
}

}  // namespace

Process::Process(const std::string &commandLine, const RunOptions &options) : timeoutMs_(options.timeoutMs) {
    outPath_ = tempCapturePath(L"out");
    errPath_ = tempCapturePath(L"err");
    lumaset::win32::Handle out = openInheritable(outPath_);
    lumaset::win32::Handle err = openInheritable(errPath_);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Standard input is NUL, so a child that reads input gets end of file rather than waiting.
    lumaset::win32::Handle in(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    std::wstring env = environmentBlock(options.environment);
    std::wstring cmd = wide(commandLine);
    std::wstring folder = wide(options.workingDirectory);
    // Starting suspended lets the job take the process before it can start any child of its own.
    BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                             &env[0], folder.empty() ? nullptr : folder.c_str(), &si, &pi);
    // Saved before the handles are closed, and restored just before lastErrorText reads it.
    DWORD startError = GetLastError();
    // The parent's copies are closed; the child keeps its inherited ones.
    out.reset();
    err.reset();
    in.reset();
    if (!ok) {
        removeFile(outPath_);
        removeFile(errPath_);
        SetLastError(startError);
        throw std::runtime_error(lastErrorText(("starting " + commandLine).c_str()));
    }
    process_.reset(pi.hProcess);
    lumaset::win32::Handle thread(pi.hThread);
    pid_ = pi.dwProcessId;
    // The job takes whatever the process starts, so a time-out kills the whole tree.
    job_.reset(CreateJobObjectA(nullptr, nullptr));
    // Without a job the process still runs, but only it is killed on a time-out, and
    // describeJobWindows falls back to pid_.
    if (job_.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // With this limit, closing job_ terminates every process still in the job.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job_.get(), process_.get());
    }
    ResumeThread(thread.get());
}

Process::~Process() {
    // A zero wait only polls; WAIT_TIMEOUT means the process is still running.
    if (process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 1);
    process_.reset();
    job_.reset();  // kills what is left of the tree
    removeFile(outPath_);
    removeFile(errPath_);
}

bool Process::wait(DWORD timeoutMs) { return WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0; }

std::string Process::readCapture(const std::string &path) const { return readFile(path); }

RunResult Process::finish() {
    RunResult result;
    if (!wait(timeoutMs_)) {
        result.timedOut = true;
        // The windows are read before the kill, while they still exist.
        result.windowsAtTimeout = describeJobWindows();
        if (job_.valid()) TerminateJobObject(job_.get(), 1);
        TerminateProcess(process_.get(), 1);
        // The short wait lets the kill finish before the exit code and the captures are read.
        WaitForSingleObject(process_.get(), 5000);
    }
    GetExitCodeProcess(process_.get(), &result.exitCode);
    result.out = readCapture(outPath_);
    result.err = readCapture(errPath_);
    return result;
}

std::string Process::describeJobWindows() const {
    std::string text;
    // One entry inside the list plus 63 after it leave room for 64 ids; when the query fails, only
    // the started process is described.
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids{};
    if (job_.valid() && QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
        for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
            text += describeWindows(static_cast<DWORD>(ids.list.ProcessIdList[i]));
        }
        return text;
    }
    return describeWindows(pid_);
}

RunResult runProcess(const std::string &commandLine, const RunOptions &options) {
    Process process(commandLine, options);
    return process.finish();
}

std::string quoteArg(const std::string &arg) {
    // An argument with no blank, tab or quote is returned as it is, backslashes included, since
    // they are literal there; an empty one becomes "".
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and one more escapes the quote: a\"b becomes
        // "a\\\"b".
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

}  // namespace testsupport
