/*
 * Parses the collector's command line into a Help, Version or Run command and builds the help
 * text. A Parser walks the arguments once, splitting long options written as --name=value. It
 * records each accepted option name in a set, so repeats and conflicting pairs can be refused, and
 * fills CollectorOptions as it goes. The first argument it cannot accept throws
 * CollectorUsageError. Help and version are decided only after every argument has been accepted.
 */
#include "core/collector-support/CollectorArguments.h"

#include <limits>
#include <optional>
#include <set>

#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreLocation.h"
#include "base/SystemWords.h"

namespace CollectorArguments {

namespace {

// Every parse error leaves through this throw, so a half-filled option set is never returned.
[[noreturn]] void fail(const std::string& message) { throw CollectorUsageError(message); }

// The whole-number rule: ASCII digits only, fitting a signed 64-bit integer,
// within the bounds.
int64_t wholeNumber(const std::string& value, const std::string& name, Bounds bounds) {
  // Every failure names the bounds, so an empty, non-digit, overflowing or out-of-range value all
  // get the same message.
  const auto invalid = [&] {
    fail(name + " must be a whole number from " + std::to_string(bounds.min) + " to " + std::to_string(bounds.max) +
         ", got '" + value + "'");
  };
  // Without this check an empty value would parse as 0.
  if (value.empty()) {
    invalid();
  }
  int64_t number = 0;
  for (char c : value) {
    // A sign, space or decimal point is refused here, so both '-5' and '+5' fail.
    if (c < '0' || c > '9') {
      invalid();
    }
    // Each digit multiplies by ten, then adds, and both steps are checked. For
    // '9223372036854775808' the last add overflows and is reported with the bounds message instead
    // of wrapping.
    if (__builtin_mul_overflow(number, int64_t{10}, &number) || __builtin_add_overflow(number, c - '0', &number)) {
      invalid();
    }
  }
  // '0' for --interval fails here, since intervalBounds starts at 1.
  if (number < bounds.min || number > bounds.max) {
    invalid();
  }
  return number;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  CollectorCommand run() {
    // index_ is a member so that value() can advance it past a consumed argument; the loop's
    // increment then steps beyond it.
    for (index_ = 0; index_ < arguments_.size(); ++index_) {
      step(arguments_[index_]);
    }
    // Checked only after the loop, so '--help --bogus' still throws, and --help beats --version
    // whichever comes first.
    if (help_) {
      return CollectorCommand{CollectorCommand::Help{}};
    }
    if (version_) {
      return CollectorCommand{CollectorCommand::Version{}};
    }
    // Checked at the end because --maintain-once may follow the recording options it excludes.
    // --db, --wait-for-lock, --log and --agent stay allowed with it.
    if (options_.maintainOnce) {
      for (const char* name : {"--interval", "--flush-every", "--reports-dir", "--no-reports"}) {
        if (given_.contains(name)) {
          fail(std::string("--maintain-once does not record, so ") + name + " does not apply");
        }
      }
    }
    return CollectorCommand{CollectorCommand::Run{options_}};
  }

 private:
  void step(const std::string& argument) {
    std::string name = argument;
    std::optional<std::string> inlineValue;
    // Only arguments starting with '--' are split, and at the first '='. '--db=a=b' gives the path
    // 'a=b', while '-h=x' stays whole and is reported as unknown.
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
      }
    }

    // These skip once(), so --help and --version may be repeated.
    if (name == "--help" || name == "-h" || name == "--version") {
      noValue(name, inlineValue);
      (name == "--version" ? version_ : help_) = true;
    } else if (name == "--wait-for-lock" || name == "--agent" || name == "--maintain-once") {
      // Each of these flags takes no value and may appear at most once.
      noValue(name, inlineValue);
      once(name);
      (name == "--wait-for-lock" ? options_.waitForLock
                                 : name == "--agent" ? options_.agent : options_.maintainOnce) = true;
    } else if (name == "--no-reports") {
      // Sets an empty list rather than leaving the optional unset, so "no directories" stays
      // distinct from "not given".
      noValue(name, inlineValue);
      once(name);
      if (given_.contains("--reports-dir")) {
        fail("--no-reports and --reports-dir cannot be combined");
      }
      options_.reportDirectories = std::vector<std::string>{};
    } else if (name == "--reports-dir") {
      if (given_.contains("--no-reports")) {
        fail("--no-reports and --reports-dir cannot be combined");
      }
      // Inserted without once(), because this option may repeat. The name still has to be recorded
      // for the conflict check and the --maintain-once check.
      given_.insert(name);
      const std::string folder = value(name, inlineValue);
      if (!folder.starts_with('/')) {
        fail("--reports-dir needs an absolute path");
      }
      auto& folders = options_.reportDirectories;
      // The first --reports-dir creates the list and later ones append. With maxReportDirectories
      // at 8, the ninth one throws.
      if (!folders) {
        folders.emplace();
      }
      if (folders->size() >= maxReportDirectories) {
        fail("--reports-dir given more than " + std::to_string(maxReportDirectories) + " times");
      }
      folders->push_back(folder);
    } else if (name == "--db" || name == "--interval" || name == "--flush-every" || name == "--log") {
      // once() runs before value(), so '--db a --db' fails as a repeat, not as a missing value.
      once(name);
      const std::string text = value(name, inlineValue);
      if (name == "--db") {
        // Catches both '--db=' and an empty next argument.
        if (text.empty()) {
          fail(StoreLocation::pathNeeded(name));
        }
        options_.databasePath = text;
      } else if (name == "--log") {
        // Accepts '/x' and '~/x'. It refuses relative paths, a bare '~' and a bare '~/', because
        // nothing follows the slash.
        if (!text.starts_with('/') && !(text.starts_with("~/") && text.size() > 2)) {
          fail("--log needs an absolute path or one starting with ~/");
        }
        // "/" is the way to keep the log on stderr, as without --log.
        options_.logPath = text == "/" ? std::nullopt : std::optional<std::string>(text);
      } else if (name == "--interval") {
        // wholeNumber throws for anything outside 1 to 3600, so intervalSeconds only ever holds a
        // value in range.
        options_.intervalSeconds = wholeNumber(text, name, intervalBounds);
      } else {
        options_.flushEvery = wholeNumber(text, name, flushEveryBounds);
      }
    } else {
      // Any other word ends up here, including a stray value and single-dash options other than
      // -h.
      fail("unknown argument: " + argument);
    }
  }

  static void noValue(const std::string& name, const std::optional<std::string>& inlineValue) {
    if (inlineValue) {
      fail(name + " takes no value");
    }
  }

  void once(const std::string& name) {
    if (!given_.insert(name).second) {
      fail(name + " given more than once");
    }
  }

  // The inline value, else the next argument whatever it is (consumed).
  std::string value(const std::string& name, const std::optional<std::string>& inlineValue) {
    // The next argument is taken whatever it looks like, so '--db --help' uses '--help' as the
    // path.
    if (inlineValue) {
      return *inlineValue;
    }
    // At the end of the list, --db gets StoreLocation's own message and every other option a
    // generic one.
    if (index_ + 1 >= arguments_.size()) {
      fail(name == "--db" ? StoreLocation::pathNeeded(name) : name + " needs a value");
    }
    // The pre-increment consumes the value, so run()'s loop does not read it again as an option.
    return arguments_[++index_];
  }

  // Held by reference: the vector must outlive the Parser, which parse() ensures by using the
  // Parser within a single expression.
  const std::vector<std::string>& arguments_;
  size_t index_ = 0;
  CollectorOptions options_;
  // Names of the options seen so far. It backs once(), the --no-reports and --reports-dir
  // conflict, and the --maintain-once check.
  std::set<std::string> given_;
  bool help_ = false;
  bool version_ = false;
};

// The bounds, the directory limit and the retention days are spliced in from the constants, so the
// text follows them. The SYSTEM_WORD_ macros are joined to the raw strings by adjacent-literal
// concatenation, so each must expand to a string literal.
std::string buildUsage() {
  // The retention the collector's maintenance applies.
  const std::string minuteDays = std::to_string(RetentionPolicy::defaultMinuteDetailDays);
  const std::string hourlyDays = std::to_string(RetentionPolicy::defaultHourlyDays);
  return R"(Usage: quillmered [--db <path>] [--interval <seconds>] [--flush-every <n>] [--wait-for-lock]
                  [--reports-dir <path>]... | [--no-reports] [--log <path>] [--agent]
       quillmered --maintain-once [--db <path>] [--wait-for-lock] [--log <path>] [--agent]
       quillmered --version | --help

Records per-process CPU, energy, memory and disk usage, sleep, the display, what
keeps the )" SYSTEM_WORD_COMPUTER R"( awake and the diagnostic reports )" SYSTEM_WORD_THE_SYSTEM R"( writes (crashes
and out-of-memory kills) into the Quillmere database.

  --db <path>           database file (default: $QUILLMERE_DB, or
                        $XDG_DATA_HOME/Quillmere/quillmere.sqlite, by default
                        ~/.local/share/Quillmere/quillmere.sqlite; a database an
                        earlier version kept in ~/Library/Application Support/
                        Quillmere is moved there once)
  --interval <seconds>  awake seconds between readings, )" +
         std::to_string(intervalBounds.min) + "..." + std::to_string(intervalBounds.max) +
         R"( (default 60);
                        5 times longer on battery with every display off
  --flush-every <n>     records buffered per database write, )" +
         std::to_string(flushEveryBounds.min) + "..." + std::to_string(flushEveryBounds.max) +
         R"( (default 5)
  --wait-for-lock       when another collector records to the database, wait
                        for it to stop instead of exiting with status 75
  --reports-dir <path>  watch this directory for new diagnostic reports instead of
                        the journal's core dumps and out-of-memory kills and
                        apport's /var/crash; repeat for several (up to )" +
         std::to_string(maxReportDirectories) + R"()
  --no-reports          do not watch for diagnostic reports
  --log <path>          append the log to this file instead of stderr; a leading ~/
                        is the user's home folder (expanded here, as )" SYSTEM_WORD_SERVICE_MANAGER R"( does
                        not). Missing folders are created with mode 0700, the file
                        with mode 0600; a symbolic link there is refused. If it
                        cannot be opened, the reason goes to stderr and the log
                        stays there. / keeps the log on stderr, /dev/null
                        discards it; a named pipe, a socket, another device or
                        another user's file there ends the start (exit 74)
  --agent               running as a )" SYSTEM_WORD_USER_SERVICE R"(: failures a restart
                        cannot fix (bad arguments, not a Quillmere database, a
                        newer schema, a damaged database) exit 0 instead of 64,
                        65 or 74, so )" SYSTEM_WORD_SERVICE_MANAGER R"( does not start it again and again;
                        the reason is in the log
  --maintain-once       do not record: roll data older than the minute and hourly
                        windows up into hourly and daily totals, delete what was
                        rolled up, compact the file when over half of it is free,
                        print what was done and exit. The collector does this by
                        itself about once an hour; this is for a database no
                        collector is recording to (exits 75 if one is, unless
                        --wait-for-lock)
  --version             print the version and exit
  --help                print this help and exit

Minute samples are kept for )" +
         minuteDays + " days, hourly totals for " + hourlyDays + R"( days, daily totals
for good; the collector rolls older data up about once an hour of awake time.

Pause: while the file <database>.paused exists and is your own (its presence
only; its contents are never read), the collector does not start, and a running
one writes what it has and exits 0 at its next reading; it resumes when the file
is gone and it is started again. Another user's file there (a link by the link's
owner) is ignored with a line in the log. --maintain-once does not look at it.

SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
SIGPOLL, SIGPWR, SIGSTKFLT, SIGXCPU and the real-time signals write the buffered
records and exit; so do SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS and
SIGTRAP when another process sends them (kill, sigqueue), while a real fault of
the collector itself ends it with a core dump. SIGPIPE and SIGXFSZ are ignored;
SIGKILL and SIGSTOP cannot be caught. Log lines go to stderr (or --log); when it
is a file larger than 4 MiB at start, only its last 256 KiB are kept. The first
line names the version and the build's UUID.

Exit status:
  0   stopped by a signal with everything written; paused (at start, after
      waiting for the lock, or while recording); --maintain-once done; --help,
      --version; with --agent also 64, 65 and a damaged database's 74 below
  64  bad arguments (0 with --agent)
  65  not a Quillmere database, or written by a newer version: the file is left as
      it is (0 with --agent); also when the file at the path is replaced by such a
      file while recording
  74  the store cannot be opened or created; the database is damaged: the file is
      left as it is (0 with --agent), also when such a file replaces it while
      recording; records were left unwritten at exit
  75  another collector records to the database (without --wait-for-lock), or one
      took it over while recording)";
}

}  // namespace

// Each call uses a fresh Parser, so no state carries over between calls.
CollectorCommand parse(const std::vector<std::string>& arguments) { return Parser(arguments).run(); }

const std::string& usage() {
  // Built on the first call and reused afterwards. The returned reference stays valid for the rest
  // of the program.
  static const std::string text = buildUsage();
  return text;
}

}  // namespace CollectorArguments
