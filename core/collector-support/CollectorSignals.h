#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The signals a person or a script may send the collector, and what it does
// with each: every catchable signal whose default action ends the process
// stops it as SIGTERM does (the buffer written first), except those that
// come with a failed call whose error the collector handles itself, which it
// ignores. The signals that report a fault of the program (faults()) do the
// same when another process sent them (a watchdog's SIGABRT, say); one that
// reports a real fault of the collector itself keeps its default action, a
// core dump: the process cannot go on safely after one.
namespace CollectorSignals {

// SIGTERM, SIGINT, SIGHUP (the terminal of a collector run in the foreground
// closing), SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL,
// SIGPWR, SIGSTKFLT, SIGXCPU (the soft CPU-time limit reached) and every
// real-time signal from SIGRTMIN to SIGRTMAX.
std::vector<int> stopping();

// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS and SIGTRAP.
std::vector<int> faults();

// Whether a signal with this origin (a siginfo_t's si_code and si_pid) was
// sent by another process: by kill() or sigqueue() (SI_USER, SI_QUEUE) or by
// tgkill() (SI_TKILL) from a process other than `self`. The kernel's own
// signals (si_code above 0: a bad access, a trap, a refused system call) and
// those the process sends itself (abort() and raise() use tgkill) are not.
// Safe in a signal handler.
bool sentByAnotherProcess(int code, pid_t sender, pid_t self);

// SIGPIPE (a write to a closed pipe fails with EPIPE) and SIGXFSZ (a write
// past the file-size limit fails with EFBIG, as a write to a full disk does).
std::vector<int> ignored();

// "SIGTERM", "SIGUSR1", "SIGRTMIN+3", "SIGRTMAX"; "signal " and the number
// for one without a name.
std::string name(int signal);

}  // namespace CollectorSignals
