// The run time: start and exit of the program, clean-up routines, fatal errors, the run time's
// message box, the tick count, threads, pending events and the delay that keeps them flowing.
// Texts are code page 936 byte strings; nothing here needs a Qt header.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/codec.h"

namespace platform {

// Creates the application object, runs the start routine on this thread (the window thread), then
// the exit procedure with exit code 0; does not return.
[[noreturn]] int RunApplication(int& argc, char** argv, int (*startRoutine)());

// Run-time initialisation, on the window thread, once the application object exists: the run
// directory becomes the current directory, this thread is recorded as the window thread, the field
// cipher receives the run time's notify function, the database drivers its message box for boxes
// of their own, Qt's Chinese translations are installed for its standard dialogs and buttons, and
// the program's window descriptions are read: each a text the program carries, UTF-8 JSON of the
// form {"windows": [...]}, in which the windows that LoadWindow makes are described. Descriptions
// that describe no window, or one that cannot be read, end the program with a fatal error. Does not
// return on failure.
void InitialiseRunTime(std::initializer_list<std::string_view> windowDescriptions);

// The folder of the program file, without a trailing separator (empty for the root folder).
const Text& RunDirectory();

// Whether the calling thread is the window thread (the one that called InitialiseRunTime).
bool OnWindowThread();

// Clean-up routines: called once, without arguments, at a normal exit, in registration order. A
// routine already registered is not added again. Any thread.
using CleanupRoutine = void (*)();
void RegisterCleanupRoutine(CleanupRoutine routine);
// Calls the registered routines in order and empties the list (a second call calls nothing).
void RunCleanupRoutines();

// The exit procedure: the clean-up routines (exit code 0 only), the support libraries told to
// release their data, then the process ends with the exit code.
[[noreturn]] void ExitProgram(int exitCode);

// Fatal run-time errors. The box titled "错误" with the error icon, then the clean-up routines are
// dropped uncalled and the process ends with exit code -1. From a thread other than the window
// thread the box is shown, the exit is handed to the window thread and the calling thread never
// returns.
[[noreturn]] void FatalError(std::string_view message);
[[noreturn]] void FatalError(std::int32_t errorCode, std::string_view message);
// The fatal error of memory that cannot be had: "分配 %d 字节内存失败!" with the bytes asked for,
// or "分配内存失败!" when they are not known.
[[noreturn]] void FatalAllocationError(std::optional<std::int64_t> bytes = std::nullopt);
// The fatal error of an exception that nothing caught: std::bad_alloc is memory that cannot be had
// (FatalAllocationError), any other ends the program with FatalError and the exception's text.
[[noreturn]] void FatalException(std::exception_ptr exception);
// The text of the fatal error box.
Text FatalErrorText(std::optional<std::int32_t> errorCode, std::string_view message);

// The run time's message box: task-modal, no owner. Style 0: the OK button alone; 64: the
// information icon with the OK button (16, 32 and 48 give the error, question and warning icons;
// the low four bits choose the buttons as 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No). Without a
// title the box is titled "信息：". Gives the number of the button pressed (1 OK, 2 Cancel, 6 Yes,
// 7 No). Any thread: from another thread the call waits for the window thread until the box closes.
std::int32_t MessageBox(std::string_view message, std::int32_t style = 0,
                        std::optional<std::string_view> title = std::nullopt);

// Milliseconds since the system started, in 32 bits (wraps after about 49.7 days).
std::uint32_t TickCount();

// Starts a thread running routine at once; nobody waits for it. False when it could not start.
// An exception that leaves the routine ends the program through FatalException.
bool StartThread(void (*routine)());

// Starts a thread running routine at once, for the caller to join; throws std::system_error when it
// cannot start, as std::thread does. An exception that leaves the routine ends the program through
// FatalException, never through std::terminate; as the window thread shows its box, the window
// thread never waits for such a thread.
template <typename Routine>
std::thread StartThreadToJoin(Routine routine) {
  return std::thread([routine = std::move(routine)]() mutable noexcept {
    try {
      routine();
    } catch (...) {
      FatalException(std::current_exception());
    }
  });
}

// Handles the events waiting for the calling thread, then returns.
void ProcessPendingEvents();

// Returns once more than milliseconds have passed; meanwhile keeps handling the calling thread's
// events (on the window thread it waits in an event loop, sleeping between events).
void Delay(std::int32_t milliseconds);

// Runs the message loop while a loaded window exists; returns when the last one has been destroyed
// (at once when none exists).
void RunMessageLoop();

}  // namespace platform
