#pragma once

#include <string>
#include <vector>

// The signals a person or a script may send the collector, and what it does
// with each: every catchable signal whose default action ends the process
// stops it as SIGTERM does (the buffer written first), except those that
// come with a failed call whose error the collector handles itself, which it
// ignores. Signals that report a fault of the program itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) keep their default
// action: the process cannot go on safely after one.
namespace CollectorSignals {

// SIGTERM, SIGINT, SIGHUP (the terminal of a collector run in the foreground
// closing), SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL,
// SIGPWR, SIGSTKFLT, SIGXCPU (the soft CPU-time limit reached) and every
// real-time signal from SIGRTMIN to SIGRTMAX.
std::vector<int> stopping();

// SIGPIPE (a write to a closed pipe fails with EPIPE) and SIGXFSZ (a write
// past the file-size limit fails with EFBIG, as a write to a full disk does).
std::vector<int> ignored();

// "SIGTERM", "SIGUSR1", "SIGRTMIN+3", "SIGRTMAX"; "signal " and the number
// for one without a name.
std::string name(int signal);

}  // namespace CollectorSignals
