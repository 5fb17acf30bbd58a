// The launcher's system calls on Windows: CreateProcessW, a pipe for the server's first line,
// the server in a job object that kills it when the launcher's handle to the job closes (so also
// when the launcher is killed), and the program given the launcher's own command line after its
// name, unchanged.
#include "Platform.h"

#include <cstdio>

#include <windows.h>

#include "WindowsCommandLine.h"

namespace launcher {

namespace {

// How long a terminated server may take to go.
const DWORD SERVER_STOP_GRACE_MS = 5000;
// How often the server's output is looked at while waiting for its first line.
const DWORD OUTPUT_POLL_MS = 10;

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return L"";
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) {
        return "";
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                        nullptr, nullptr);
    return out;
}

std::string lastError() {
    return "Windows error " + std::to_string(GetLastError());
}

class WindowsNewsServer : public NEWS_SERVER_PROCESS {
public:
    WindowsNewsServer(HANDLE process, HANDLE job, HANDLE output)
        : m_process(process), m_job(job), m_output(output) {}
    ~WindowsNewsServer() override { Stop(); }

    bool ReadFirstLine(int milliseconds, std::string* line, std::string* problem) override {
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
        std::string text;
        for (;;) {
            if (TakeFirstLine(text, line)) {
                return true;
            }
            DWORD available = 0;
            if (!PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr)) {
                // Every writer has gone: the server closed its output or ended.
                DWORD code = 0;
                if (WaitForSingleObject(m_process, 1000) == WAIT_OBJECT_0 &&
                    GetExitCodeProcess(m_process, &code)) {
                    *problem = "it ended with exit code " + std::to_string(code);
                } else {
                    *problem = "it closed its output";
                }
                if (!text.empty()) {
                    *problem += "; it said '" + text + "'";
                }
                return false;
            }
            if (available > 0) {
                char buffer[256];
                DWORD count = 0;
                const DWORD wanted = available < sizeof buffer ? available : sizeof buffer;
                if (ReadFile(m_output, buffer, wanted, &count, nullptr) && count > 0) {
                    text.append(buffer, count);
                }
                continue;
            }
            if (GetTickCount64() >= deadline) {
                *problem = "it said nothing within " + std::to_string(milliseconds / 1000) + " s";
                return false;
            }
            Sleep(OUTPUT_POLL_MS);
        }
    }

    void Stop() override {
        if (m_process == nullptr) {
            return;
        }
        // A server without a console has no gentler request to stop; it keeps nothing that
        // needs a clean end.
        TerminateProcess(m_process, 0);
        WaitForSingleObject(m_process, SERVER_STOP_GRACE_MS);
        CloseHandle(m_process);
        m_process = nullptr;
        if (m_job != nullptr) {
            CloseHandle(m_job);
            m_job = nullptr;
        }
        CloseHandle(m_output);
        m_output = nullptr;
    }

private:
    HANDLE m_process;
    HANDLE m_job;  // may be null where jobs are not available
    HANDLE m_output;
};

}  // namespace

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) {
            return "";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? "" : narrow(path.substr(0, separator));
}

std::string PathInFolder(const std::string& folder, const std::string& relative) {
    std::string path = folder + "\\" + relative;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::vector<std::string> OwnArguments(int, char**) {
    // The C runtime's argv is in the ANSI code page; the wide command line has every character.
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(narrow(words[i]));
    }
    LocalFree(words);
    return arguments;
}

std::unique_ptr<NEWS_SERVER_PROCESS> StartNewsServer(const std::string& server,
                                                     const std::vector<std::string>& arguments,
                                                     std::string* problem) {
    const std::wstring serverPath = wide(server);
    if (GetFileAttributesW(serverPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *problem = "not there";
        return nullptr;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        *problem = "no pipe: " + lastError();
        return nullptr;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // The server is killed when the last handle to its job closes: the launcher's, at its end.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    std::wstring commandLine = QuotedArgument(serverPath);
    for (const std::string& argument : arguments) {
        commandLine += L" " + QuotedArgument(wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    // Both streams to the pipe: the launcher has no console to show the server's complaints on,
    // and reports its first line instead.
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION started{};
    const BOOL created =
        CreateProcessW(serverPath.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
    CloseHandle(writeEnd);
    if (!created) {
        *problem = "cannot start it: " + lastError();
        CloseHandle(readEnd);
        if (job != nullptr) {
            CloseHandle(job);
        }
        return nullptr;
    }
    if (job != nullptr && !AssignProcessToJobObject(job, started.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return std::make_unique<WindowsNewsServer>(started.hProcess, job, readEnd);
}

void CatchStopRequests() {}

int StopRequested() {
    return 0;
}

int RunProgram(const std::string& program, const std::vector<std::string>& leading, int, char**,
               std::string* problem) {
    const std::wstring programPath = wide(program);
    std::wstring commandLine = QuotedArgument(programPath);
    for (const std::string& argument : leading) {
        commandLine += L" " + QuotedArgument(wide(argument));
    }
    const std::wstring tail = CommandLineTail(GetCommandLineW());
    if (!tail.empty()) {
        commandLine += L" " + tail;
    }
    // The program writes its log where the launcher's own output goes (nowhere from the Start
    // menu, the console or file of whoever started the launcher otherwise). No other handle of
    // the launcher is inheritable: the server's pipe is not, and its job is not.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started)) {
        *problem = lastError();
        return 127;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
}

void ReportProblem(const std::string& text, bool serious) {
    std::fprintf(stderr, "%s\n", text.c_str());
    OutputDebugStringW((wide(text) + L"\n").c_str());
    if (serious) {
        MessageBoxW(nullptr, wide(text).c_str(), L"Velorin Lighting Simulation",
                    MB_OK | MB_ICONERROR);
    }
}

}  // namespace launcher
