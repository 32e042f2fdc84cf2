#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/CpuEnergy.h"
#include "platform/linux/ProcFiles.h"

namespace platform {

// Every process of a /proc tree (the machine's, or a fixture) as one listing
// read it, kept between listings, and the running totals of the process
// trees and cgroups they form.
//
// A listing reads each process's stat, and its status and io (footprint,
// uid, bytes written) only where they may have changed. For a process with
// one thread, schedstat (its run time and how often it was scheduled, far
// cheaper for the kernel to produce) tells first whether it ran at all;
// stat is read only when it did. The files stay open
// between listings and are re-read from their start, which spares the path
// lookups, opens and closes that make most of a reading's cost. A process's
// cgroup is read when it is first seen, its executable's identity then and
// whenever it may have run an exec (see read()).
//
// Listing. Reading the whole /proc folder costs the kernel about as much as
// reading every process's schedstat, so a listing mostly does without it.
// The kernel hands out pids upwards from the newest one (the last field of
// /proc/loadavg), so every process started since the last listing has a pid
// between that listing's newest and the current newest: a listing reads the
// processes of the last one (dropping those that ended) and tries the pids
// in between, skipping threads (their /proc folders open by thread id but
// are not listed). It reads the whole folder instead when the newest pid
// wrapped around, when more pids were handed out than half the processes
// listed, when a pid exists but cannot be read (the whole listing would
// list it), when /proc belongs to another pid namespace than this process,
// and every few listings in any case (a pid chosen by a checkpoint restore
// is handed out out of turn).
//
// Status and io, the costly files, are re-read when the process ran since
// its last read: its CPU times (its own or its waited-for children's), page
// faults or resident pages in stat moved, or its command name changed. A
// process that did not run cannot have changed its own footprint or bytes
// written. What may still change without it running: pages swapped out
// move from resident anonymous memory to swap (the footprint sum stays the
// same, and the resident pages in stat move, so it is re-read anyway);
// processes that map notable shared memory are re-read every listing, so
// that every change of it shows (see below); a child it waited
// for without running a whole tick adds to its io, so a process whose child
// vanished is re-read. A process whose schedstat did not move certainly did
// not run; one told by stat (several threads, or no schedstat) is re-read in
// full every few listings anyway, since stat's times move in whole ticks. A
// kept set is dropped when its process is no longer listed, when its stat
// can no longer be read (a process that ended; /proc refuses reads through
// its old descriptors) or has been removed, or when the start time changed
// (the pid belongs to another process). At most an eighth of the open-file
// limit in processes keeps its files; past it the files are opened for
// each read.
//
// Shared memory. A footprint takes a little shared memory (RssShmem) as it
// stands, and notable shared memory in proportion to the processes that map
// it (Pss_Shmem of smaps_rollup), so that memory several processes map is
// counted once between them, and a buffer a display server shares with its
// clients does not make each of them look as large as all of it. smaps_rollup
// makes the kernel walk every page of every mapping of the process, so it is
// read again only where the share may have moved. A share moves only when
// processes map or unmap shared memory (the process itself, or others, also
// by starting or ending), and by no more than the resident shared memory
// they gained or lost. A listing adds up these changes as it sees them: the
// moves of each RssShmem read, and all of it for a process that appears or
// is gone (or shows no memory of its own, as one that is exiting). The
// shared memory of a process that ended counts again at the next listing:
// the kernel frees an ending process's mappings when the last holder of its
// memory lets go, and a program reading its /proc files (another census,
// say) holds it for that read, so the others' shares may still be the old
// ones when a listing sees it gone, and no later move would tell. A
// process's smaps_rollup is read again once these changes add up to more
// than a 32nd of its footprint since its last read, so that its footprint
// stays within about 3 % of the kernel's; and once in 64 listings in any
// case, for what no listing sees (a process that unmaps and maps as much
// between two listings, or one this census cannot read).
//
// Counters of children. A process's io write_bytes and its cutime and
// cstime include what its children wrote and ran once it waited for them.
// So that nothing is counted twice, a listing charges each process with the
// growth of its own counters plus its reaped children's, less the last
// totals read of the children that vanished under it since the previous
// listing (never more than that growth): what a child did after its last
// reading stays with the parent. A process's own bytes written are kept
// this way; its CPU time (utime and stime of all its threads) is its own.
//
// Energy. Every listing shares the CPU energy of its interval (see
// CpuEnergy) by the CPU time it charges: each process's own CPU time since
// the last listing, plus the time of its children that exited meanwhile
// (which the kernel adds to the process that waited for them, and which the
// listing charges to its coalition). A process's own share goes to its total;
// its coalition gets the share of all the time charged to it, so the CPU time
// of processes that lived between two listings carries its energy like any
// other, and the shares never add up to more than the interval's energy.
//
// Coalitions. A process in a leaf cgroup (other than the root) belongs to
// that cgroup; any other process to its process tree: a new process joins
// its parent's tree, and roots a tree of its own where its parent is pid 1
// (pid 1 itself belongs to none) or a process the census does not know,
// where its parent has another owner (a user's program that root's shell
// started, root's sudo in a user's shell: like a cgroup, a tree is one
// owner's), and where it is the reader itself (see the constructor), whose
// own cost and children so stay apart from whatever tree it was started in.
// As with the Mac's coalitions, a process keeps the coalition it was first
// listed in while its parent lives. One whose parent ended (re-parented to
// pid 1 or to a subreaper) leaves its tree, with the members below it, for
// the one it would be listed in now: so a program that a wrapper started and
// left (nohup, setsid, a shell that exited) is a tree of its own, as a
// census started afterwards finds it, and never shares the tree of another
// program the same wrapper started. A sleeping process whose parent ended is
// read in full to learn its new parent. Every listing adds each process's
// charged growth to its coalition's totals, so a tree's CPU time and bytes
// written include its members that exited between two listings, and totals
// never run backwards: a tree a member left keeps what it counted.
class ProcessCensus {
 public:
  // Coalition ids of process trees carry this bit; cgroup ids (folder
  // inodes) never do.
  static constexpr uint64_t treeBit = 1ULL << 63;

  // What the census knows of one process.
  struct Process {
    uint64_t startTicks = 0;
    int32_t parentPid = 0;
    // Clock ticks: all threads' user and system time, and the CPU time of
    // the children it waited for.
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t reapedTicks = 0;
    // Effective uid from status; none when status could not be read.
    std::optional<uint32_t> uid;
    // Private anonymous memory, swap, and shared memory in proportion to
    // the processes that map it.
    uint64_t footprint = 0;
    // Bytes written by the process itself (see above); 0 where io cannot be read.
    uint64_t ownWritten = 0;
    // The CPU energy shared to it over the listings, in nanojoules.
    uint64_t energyNj = 0;
    // The executable's identity (device and inode) as a UUID; zero where
    // the executable cannot be read.
    std::array<uint8_t, 16> uuid{};
  };

  // The running totals of one coalition.
  struct Totals {
    uint64_t cpuNs = 0;
    uint64_t writtenBytes = 0;
    uint64_t energyNj = 0;
    // The sum of the members' footprints at the last listing.
    uint64_t footprintBytes = 0;
    // How long the tree's root has existed, for trees; none for cgroups.
    std::optional<uint64_t> ageNs;
  };

  // `fsRoot` is where the cgroup v2 mount is taken from (see
  // cgroups::findMount), and its sys folder the powercap zones. `readerPid`
  // is the process that reads, which roots a tree of its own; by default
  // this process, where procRoot shows it under its own pid (none in a
  // fixture tree).
  explicit ProcessCensus(std::string procRoot = "/proc", std::string fsRoot = "/",
                         std::optional<int32_t> readerPid = std::nullopt);
  ~ProcessCensus();
  ProcessCensus(const ProcessCensus&) = delete;
  ProcessCensus& operator=(const ProcessCensus&) = delete;

  // Lists the processes and reads them; returns every listed pid, in the
  // folder's order (also those that could not be read).
  std::vector<int32_t> list();
  // The pids of the last listing, when it was made less than `recentNs`
  // ago; otherwise a new listing.
  std::vector<int32_t> recentList(uint64_t recentNs);
  // A process's figures: those of the last listing the first time they are
  // asked for, afterwards read again. None when it cannot be read.
  std::optional<Process> process(int32_t pid);
  // A process of the last listing, not read again; none when it was not read.
  std::optional<Process> listed(int32_t pid);
  // Its command name as stat gave it (raw bytes) at its last read, into
  // `comm`; false when it was not read.
  bool command(int32_t pid, std::string& comm);
  // The coalition of a process of the last listing: its leaf cgroup's id or
  // its tree's id; none for pid 1 and for processes the listing could not read.
  std::optional<uint64_t> coalitionOf(int32_t pid);
  // The totals the listings gathered for a coalition; none when it has no
  // member left.
  std::optional<Totals> totals(uint64_t coalitionID);

  // Whether a listing was made.
  bool hasListed();
  // The source of the processes' energy.
  CpuEnergy& energy() { return energy_; }
  // The cgroup v2 mount folder (under fsRoot), or none.
  const std::optional<std::string>& cgroupMount() const { return mount_; }
  const std::string& procRoot() const { return procRoot_; }
  // The reading process (see the constructor), or none.
  std::optional<int32_t> readerPid() const { return readerPid_; }
  uint64_t ticksPerSecond() const { return ticksPerSecond_; }
  // How many processes have their files kept open.
  size_t keptProcessCount();
  // How many listings read the whole process folder.
  size_t wholeListingCount();

 private:
  // What reading a pid found.
  enum class Outcome {
    read,
    // No process has this pid (it ended, or it is a thread's id).
    absent,
    // Something has this pid but it cannot be read.
    unreadable,
  };

  struct Entry {
    Process figures;
    std::string comm;
    // With the CPU times, what tells whether the process ran since its last
    // read: page faults and resident pages.
    uint64_t minorFaults = 0;
    uint64_t majorFaults = 0;
    uint64_t residentPages = 0;
    // What tells an exec: the code and stack addresses.
    uint64_t codeStart = 0;
    uint64_t codeEnd = 0;
    uint64_t stackStart = 0;
    // Whether its status and io were left unread in the last listing, and
    // whether it maps notable shared memory.
    bool detailsSkipped = false;
    bool notableShared = false;
    // From status at its last read: private anonymous memory with swap, and
    // resident shared memory. For notable shared memory, its share as
    // smaps_rollup gave it (none until read), and the shared-memory churn
    // (see sharedChurn_) at that read.
    uint64_t privateBytes = 0;
    uint64_t residentShared = 0;
    std::optional<uint64_t> sharedShare;
    uint64_t shareChurn = 0;
    // Threads, from stat; and for a single-threaded process, its run time
    // and times scheduled from schedstat (0: not read).
    uint64_t threads = 0;
    uint64_t scheduledRunNs = 0;
    uint64_t scheduledCount = 0;
    // The raw write_bytes (with reaped children's), none where io cannot be read.
    std::optional<uint64_t> rawWritten;
    std::optional<uint64_t> cgroup;
    // Raw counters at the last listing that charged them, and the last
    // totals of children that vanished since.
    uint64_t chargedCpu = 0;
    uint64_t chargedWritten = 0;
    uint64_t pendingCpu = 0;
    uint64_t pendingWritten = 0;
    // Its own CPU ticks at the last listing that shared energy.
    uint64_t sharedCpu = 0;
    // Listings in which the process was first and last read.
    uint64_t firstListing = 0;
    uint64_t lastListing = 0;
    // The coalition, chosen when the process is first listed (0: none), and
    // the parent it had then.
    uint64_t coalition = 0;
    int32_t keyedParentPid = 0;
    bool keyed = false;
    bool handedOut = false;
    // Made by the current read: its cgroup is still to be read.
    bool fresh = true;
    int statFd = -1;
    int schedstatFd = -1;
    int statusFd = -1;
    int ioFd = -1;
  };

  // Reads a pid into its entry (made or replaced as needed). When its stat
  // cannot be read, a read within a listing leaves the entry of the process
  // that had the pid for charge() to find gone; a read outside one removes it.
  // `read`, where given, is set to the entry read.
  Outcome read(int32_t pid, uint64_t listing, Entry** read = nullptr);
  // Reads a pid in a listing and marks it listed.
  Outcome admit(int32_t pid, uint64_t listing);
  // Reads a pid's stat through its kept descriptor, replacing a stale entry
  // when another process has the pid now; the entry, or null (and why in
  // `outcome`) when no process's stat can be read.
  // `found` is the pid's entry, or the end.
  using Entries = std::unordered_map<int32_t, Entry>;
  Entry* readStat(int32_t pid, Entries::iterator found, procfs::StatLine& line, char* buffer, Outcome& outcome);
  // The listings' two ways: the whole folder, and the last listing's pids
  // with those handed out since (false when the whole folder must be read).
  void listWhole(uint64_t listing, std::vector<int32_t>& pids);
  bool listSince(int32_t since, int32_t newest, uint64_t listing, std::vector<int32_t>& pids);
  // The newest pid handed out, from /proc/loadavg; none where it cannot be used.
  std::optional<int32_t> newestPid();
  // Whether a single-threaded process of the last listing has certainly not
  // run since (its schedstat unchanged).
  bool stayedAsleep(int32_t pid, Entry& entry);
  // Status and io; the executable's identity too when `checkExecutable`.
  void readDetails(int32_t pid, Entry& entry, bool checkExecutable);
  ssize_t readKept(int32_t pid, int& fd, const char* file, char* buffer, size_t capacity);
  // Reads the share of notable shared memory from smaps_rollup where it may
  // have moved (see above) and sets the footprint. Listing 0, a read outside
  // the listings, leaves out the periodic read.
  void shareSharedMemory(int32_t pid, Entry& entry, uint64_t listing);
  // Counts a process's resident shared memory moving from `before` to
  // `after`; `ended`: because it ended, or has no memory of its own any more.
  void moveShared(uint64_t before, uint64_t after, bool ended);
  void forget(std::unordered_map<int32_t, Entry>::iterator entry);
  void charge(uint64_t listing);
  // The CPU ticks of a process by which a listing shares energy: its own
  // since the last share, and all that the listing charges to its coalition
  // (its own and its exited children's since the last charge, less what
  // children seen alive had already been charged).
  struct Weights {
    uint64_t own = 0;
    uint64_t charged = 0;
  };
  static Weights energyWeights(const Entry& entry);
  uint64_t coalitionKey(int32_t pid, Entry& entry, uint64_t listing, size_t depth);
  // Lets the tree members whose parent ended, and the members below them,
  // choose their coalition again (see the class comment).
  void leaveEndedParents(uint64_t listing);
  // Whether a listed process joins its parent's tree (see the class comment).
  bool joinsParentTree(int32_t pid, const Entry& entry, const Entry& parent, uint64_t listing) const;
  uint64_t nowBootNs() const;

  std::string procRoot_;
  procfs::FolderHandle proc_;
  std::optional<std::string> mount_;
  uint64_t ticksPerSecond_ = 100;
  size_t keptLimit_ = 0;
  CpuEnergy energy_;
  // Whether procRoot is a real /proc (not a fixture tree).
  bool procfs_ = false;
  std::optional<int32_t> readerPid_;
  size_t keptCount_ = 0;
  // The resident shared memory processes gained or lost, summed over the
  // census's reads (wrapping; only differences are used).
  uint64_t sharedChurn_ = 0;
  // The resident shared memory of processes that ended since the last
  // listing began, counted again at the next one.
  uint64_t endedShared_ = 0;

  std::mutex mutex_;
  std::unordered_map<int32_t, Entry> entries_;
  struct Gathered {
    Totals totals;
    uint64_t cpuTicks = 0;
    uint64_t listing = 0;
  };
  std::unordered_map<uint64_t, Gathered> coalitions_;
  std::vector<int32_t> lastListed_;
  // /proc/loadavg, kept open where /proc is of this process's pid namespace.
  int loadavgFd_ = -1;
  // The newest pid when the last listing began.
  std::optional<int32_t> newestListedPid_;
  uint64_t wholeListing_ = 0;
  size_t wholeListings_ = 0;
  uint64_t listing_ = 0;
  uint64_t listedAtNs_ = 0;
  bool listedOnce_ = false;
};

}  // namespace platform
