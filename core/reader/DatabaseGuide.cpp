/*
 * Holds the plain-text guide to the collector database: what each table, view and column means on
 * Linux, how the minute, hourly and daily tiers roll into one another, and example queries. The
 * text is split into three raw-string pieces and joined in order on the first call to text(). The
 * last example query is cut across all three. The SELECT line closes beforeAppRows, its FROM
 * clause is appRows, and its WHERE, GROUP BY and ORDER BY are afterAppRows. Each piece but the
 * last ends with its own line break, so the joined text needs no separators.
 */
#include "core/reader/DatabaseGuide.h"

#include <string>

namespace DatabaseGuide {

namespace {

// Entries: a column name indented by two spaces, its description from column
// 25 on; example queries indented by nine spaces. ASCII only.
constexpr std::string_view beforeAppRows = R"GUIDE(Quillmere database guide (schema version 9)

This file is the collector database of Quillmere: one SQLite file that the collector
quillmered appends to about once a minute. Read it with SQLite; never write to it while the
collector runs.

It was recorded on a Linux computer. A few names in it are kept from the file format's first
version, so that stored files and queries go on working; on this computer they mean: an app
group is an app as the desktop knows it (see process_group), bundle_id holds a desktop id,
the 'coalition' of an app is its cgroup or process tree, origin 'mac' means this computer,
and the simulator columns and the simulator_device table are always empty. What Linux does
not report is NULL, or 0 where a column says so.

Times are unix seconds (UTC) in INTEGER columns: ts, period_start, period_end, seen_at,
maintained_at and every column ending in _ts, _at or _rolled_through. Units are in the
column names: _s seconds, _j joules, _w watts, _bytes bytes, _pct percent. A _max suffix is
a peak, _first and _last the value of the first and the last sample of a period.

One sample is appended per interval: normally one minute of awake time, five minutes on
battery with the display off. Sleep is not in interval_s but in asleep_s of the next sample,
and time the computer was off (or the collector was not running) is not covered by any
sample.
Integer counters above 9223372036854775807 are stored as that value. Flags are INTEGER 0 or
1; kinds are TEXT with a fixed set of values. Every table is STRICT.

Tiers. Minute samples (the sample table and the tables keyed by ts: process_usage,
group_usage, sleep_blocker, diagnostic_report) are kept for the last 16 days. About once an
hour older ones are rolled into hourly rows (the *_hourly tables), kept 90 days, and those
into daily rows (the *_daily tables), kept for good. Ages count back from the newest sample,
not from the clock. Rolling up moves data in one transaction, so a period is in exactly one
tier and readers never see it half-moved. rollup_progress says where the boundaries are.
Only minute samples have pids, quiet-process counts and per-sample values (battery percent
at one moment, display state, idle time); the *_history views read all three tiers at once.

sample: one row per recorded interval.
  ts                    End of the interval. Taken from the wall clock but always
                        increasing: after a backward clock step each new sample gets the
                        last ts + 1, so ts runs ahead of the clock until the clock catches
                        up, while interval_s stays true.
  interval_s            Awake seconds the interval covers (sleep excluded). It is the weight
                        of every average: the average of x over rows is sum(x * interval_s)
                        / sum(interval_s).
  cpu_pct               Whole-system CPU over the interval (/proc/stat); 100 = one core fully
                        busy, so an 8-core computer reaches 800.
  on_battery            1 on battery, 0 on external power (a mains supply online). NULL on a
                        computer without a battery, and then battery_pct, charging and
                        discharge_w are NULL too (all four are NULL or all set).
  battery_pct           Battery charge at the end of the interval, 0 to 100 (the first
                        battery in /sys/class/power_supply).
  charging              1 while the battery was charging at the end of the interval.
  discharge_w           Watts out of the battery at the end: positive while draining,
                        negative while charging.
  mem_used_bytes        Memory in use at the end: MemTotal minus MemAvailable of
                        /proc/meminfo.
  mem_compressed_bytes  Bytes held by the zswap pool at the end; 0 without zswap.
  swap_used_bytes       Swap in use at the end.
  mem_pressure_level    The kernel's memory pressure at the end, from /proc/pressure/memory:
                        1 normal, 2 warning (some avg10 at least 10), 4 critical (full avg10
                        at least 10 or some avg10 at least 40).
  thermal_state         From the thermal zones in /sys/class/thermal: 0 nominal, 1 fair
                        (within 10 degrees C of a passive trip point), 2 serious (at or
                        above it), 3 critical (at or above a hot or critical trip point); 0
                        without zones.
  quiet_procs           Processes below the listing minimums (no process_usage row).
  quiet_cpu_s           CPU seconds of those quiet processes.
  quiet_energy_j        CPU joules of those quiet processes.
  unreadable_procs      Processes whose counters could not be read.
  quiet_groups          Apps too quiet for a group_usage row. NULL for a sample without app
                        totals (always before version 3), and then the next four columns are
                        NULL too.
  quiet_groups_cpu_s    CPU seconds of those quiet apps.
  quiet_groups_energy_j  CPU joules of those quiet apps.
  quiet_groups_gpu_s    GPU seconds of those quiet apps; NULL when GPU time was not
                        reported. Linux reports no GPU time per app, so every per-app GPU
                        column (gpu_s, gpu_energy_j and their sums) is NULL or 0 here.
  quiet_groups_gpu_energy_j  GPU joules of those quiet apps; NULL when not reported.
  asleep_s              Seconds asleep since the previous sample (sleep before this
                        interval). NULL before version 4 and for samples without power data.
  display_on            1 when any display was on at the end, 0 when all were off, NULL when
                        the display state was not read (and before version 4). Displays are
                        the DRM connectors in /sys/class/drm: connected, with dpms "On".
  builtin_display_on    1 when the built-in display (an eDP, LVDS or DSI connector) was on at
                        the end; NULL when there is none or before version 4.
  external_displays_on  Number of external displays on at the end; NULL when not reported or
                        before version 4.
  user_idle_s           Seconds the session had been idle at the end of the interval, from
                        logind's idle hint (the desktop sets it after its own idle delay);
                        0 while not idle, NULL when logind does not answer or before
                        version 4.
  diagnostic_reports_checked  1 when the collector looked for new crash and out-of-memory
                        reports during the interval, else NULL (NULL before version 5).
  quiet_system_groups   System and other-user groups too quiet for a group_usage row. NULL
                        for a sample without system groups (always before version 8), and
                        then the next four columns are NULL too.
  quiet_system_cpu_s    CPU seconds of those quiet system groups.
  quiet_system_energy_j  CPU joules of those quiet system groups.
  quiet_system_gpu_s    GPU seconds of those quiet system groups; NULL when not reported.
  quiet_system_gpu_energy_j  GPU joules of those quiet system groups; NULL when not
                        reported.
  system_power_w        Watts the whole computer drew at the end of the interval: a
                        snapshot, not an average. Linux knows it only on battery, as the
                        battery's drain (current times voltage); NULL on external power,
                        without a battery and before version 8.
  gpu_utilization_pct   GPU busy percent (0 to 100) at the end of the interval, from the
                        GPU's gpu_busy_percent in /sys/class/drm: a snapshot, not an
                        average. NULL without a reading (most GPUs other than AMD's) and
                        before version 8.

process_name: one row per distinct process name.
  id                    Key, referred to by name_id.
  name                  The process name (unique): its executable's file name, else the
                        kernel's short name (/proc/<pid>/comm, at most 15 characters, as for
                        kernel threads).

process_group: one row per app group. A group is an app as the desktop knows it, with all of
its processes, helpers included. Linux decides it in this order: a process in an app's cgroup
scope (app-gnome-org.gnome.TextEditor-4242.scope, app-flatpak-..., snap.<name>.<app>-...)
belongs to that desktop entry's app; a process of a systemd service or other unit (a system
service, a user service, a terminal tab's scope) to its unit, named by the unit's description
where the service manager answers, else by the unit's name; one of the user's own processes
whose executable a desktop entry starts, to that entry's app; anything else (processes in the
root cgroup, kernel threads) to its process tree, from its topmost ancestor below pid 1 that
has the same owner (the collector's own process, with any children, is a tree of its own; a
process whose parent ended roots a tree of its own), named after what the tree's oldest
process runs now: the kernel's own threads are the group 'kthreadd'. Only the collector's
own tree is named as the collector ('quillmered', also when run from the app's bundle, whose
other programs are the app's); any other group whose oldest process calls itself by the
collector's name is '<name> (other process)'. It is identified by owner plus bundle id, else
name, so a renamed app keeps its history. System and other-user groups have group_usage rows
only, never process_usage rows.
  id                    Key, referred to by group_id.
  name                  The app's current name: the desktop entry's name in the user's
                        language, the unit's description or name, or the process tree's
                        process name; updated when the app is renamed.
  bundle_id             The desktop id of the app's desktop entry, without ".desktop"
                        ('org.gnome.TextEditor', 'firefox-esr'); NULL for units and process
                        trees.
  owner                 NULL for the user's own apps; 'system' for processes of system
                        accounts (uid below UID_MIN of /etc/login.defs, 1000 by default,
                        61184 to 65519, and 65534 'nobody'); 'other-user' for the one group
                        of other people's processes. When the collector runs as root,
                        root's processes are its own (owner NULL). NULL before version 8.
  device_id             Always NULL on Linux (a simulator device's udid elsewhere).

simulator_device: one row per simulator device that a group or report refers to; always
empty on Linux, which has no simulator devices.
  udid                  The device's udid (key).
  name                  The device's name; NULL when unknown.
  model                 The device model; NULL when unknown.
  runtime               The simulator runtime; NULL when unknown.
  seen_at               ts of the newest sample that referred to the device.

process_usage: one row per listed process per sample.
  ts                    The sample (sample.ts).
  pid                   Process id; unique within a sample, reused across samples.
  name_id               process_name.id.
  cpu_s                 CPU seconds the process used in the interval.
  energy_j              CPU joules of the process in the interval: see "Energy" below; 0
                        when energy is not measured.
  footprint_bytes       Memory footprint at the end of the interval: RssAnon + RssShmem +
                        VmSwap from /proc/<pid>/status.
  disk_written_bytes    Bytes written to disk in the interval (write_bytes of
                        /proc/<pid>/io; 0 where it cannot be read).
  group_id              process_group.id of its app; NULL for rows recorded before version
                        2.
A process is listed when it used at least 0.1 % CPU or wrote 1 MiB in the interval, or when
its footprint is 1 GiB or more; the others only count in the sample's quiet_* columns.

group_usage: one row per app per sample, only for samples with app totals (samples whose
quiet_groups is NOT NULL). The figures are the kernel's totals for the app's cgroup
(cpu.stat, io.stat and memory.stat of a leaf cgroup), or the sums over its process tree for
processes outside a cgroup of their own.
  ts                    The sample (sample.ts).
  group_id              process_group.id.
  cpu_s                 CPU seconds of all the app's processes, listed or not.
  energy_j              CPU joules of all its processes. GPU energy is not included.
  gpu_s                 GPU seconds of the app; NULL when not reported.
  gpu_energy_j          GPU joules of the app, not included in energy_j; NULL when not
                        reported.
  disk_written_bytes    Bytes the app wrote in the interval.
  tasks_started         Processes started; Linux does not count them, so 0 here.
  footprint_bytes       The app's footprint at the end of the interval: the cgroup's anon +
                        shmem (+ memory.swap.current), or the sum over its process tree;
                        NULL where the memory controller is not enabled and before version 7
                        (the sum of its processes' footprints is the fallback).
An app gets a row when it used 0.1 % CPU or GPU, wrote 1 MiB, has a recorded process, or has
a footprint of 256 MiB; the others only count in quiet_groups_* (or quiet_system_* for
system groups). Processes are read a moment before the app's counters, so one sample's cpu_s
can fall slightly below the sum of its processes' cpu_s. cpu_s minus its listed processes'
cpu_s, at least 0, is unlisted CPU: work of processes too quiet to be listed, or that ended
during the interval.

sleep_blocker: one row per app and kind holding sleep blockers at the end of a sample. On
Linux the blockers are logind's inhibitors in mode "block" (as systemd-inhibit --list shows
them); "delay" inhibitors and the other kinds (shutdown, handle-lid-switch, ...) are not
recorded. The app is the group of the inhibitor's process. Rows exist only for samples with
asleep_s NOT NULL (from version 4).
  ts                    The sample (sample.ts).
  group_id              process_group.id of the app holding the inhibitors.
  kind                  'system': "sleep" inhibitors, which keep the computer from
                        suspending; 'display': "idle" inhibitors, which keep the session
                        from going idle, so the screen stays on and unlocked.
  held_s                Awake seconds of the interval during which the inhibitor was held;
                        at most interval_s and at most the oldest inhibitor's age.
  assertions            How many inhibitors of this kind the app held (one per process).
  oldest_age_s          Age of the oldest one, in wall-clock seconds (sleep included),
                        counted from when the collector first saw it.

diagnostic_report: one row per process, kind, origin, simulator device and coalition whose
reports appeared during a sample's interval (from version 5). The collector reads core
dumps (systemd-coredump) and out-of-memory kills (the kernel's and systemd-oomd's) from the
journal, and apport's crash files in /var/crash; only reports that appear while it runs are
counted, and only from the journals the user may read (the system's journal needs the
systemd-journal or adm group). Only the fields below are kept, never the report's text.
  ts                    The sample in whose interval the reports appeared.
  name_id               process_name.id of the process the report is about; "kernel" for
                        out-of-memory kills.
  kind                  'crash': a core dump or an apport crash file of the process;
                        'jetsam': an out-of-memory kill by the kernel or systemd-oomd;
                        'kernel-panic': an apport kernel crash file. 'hang', 'cpu-usage',
                        'wakeups' and 'disk-writes' have no Linux source and come only from
                        folders of report files given to the collector with --reports-dir.
  origin                Always 'mac', which means this computer ('simulator' is never
                        recorded on Linux). Keep origin = 'mac' in queries as it stands.
  simulator_device      Always NULL on Linux.
  coalition             For 'jetsam': the killed process's name (the kernel's kills) or its
                        cgroup path (systemd-oomd's kills); NULL for the other kinds.
  reports               Number of reports, at least 1. A lower bound for crashes: the
                        system drops repeated crash reports of one process.
  first_report_at       Time stamp of the earliest of those reports.
  last_report_at        Time stamp of the latest of those reports.
Resource reports (cpu-usage, wakeups, disk-writes) can appear hours after the use they
describe; match them by first_report_at, not by ts.

sample_hourly / sample_daily: one row per hour (or local day) that had samples, summing
them. The row holds the samples with period_start < ts <= period_end. Hours are UTC hours
(multiples of 3600). A day runs from local midnight to the next in the time zone of the
roll-up, so it is 23 or 25 hours long on a daylight-saving change; in half-hour zones both
ends move to the next whole UTC hour.
  period_start          Start of the period (exclusive); key.
  period_end            End of the period (inclusive).
  local_date            sample_daily only: the local date, "YYYY-MM-DD".
  samples               Number of minute samples rolled in (at least 1).
  first_sample_ts       ts of the first of them.
  last_sample_ts        ts of the last of them.
  interval_s            Their awake seconds, summed.
  cpu_pct               Average CPU, weighted by interval_s.
  on_battery_s          Awake seconds on battery.
  discharge_w           Average discharge watts while on battery; NULL without time on
                        battery.
  battery_pct_first     Charge of the first sample with a battery; NULL without a battery.
  battery_pct_last      Charge of the last sample with a battery; NULL without a battery.
  battery_pct_dropped_on_battery  Percentage points lost while on battery: the sum of each
                        drop from one reading to the next where the later sample is on
                        battery (rises count 0), starting from the last reading before the
                        period; NULL without a battery.
  mem_used_bytes_max    Peak of mem_used_bytes.
  swap_used_bytes_max   Peak of swap_used_bytes.
  mem_pressure_level_max  Peak of mem_pressure_level.
  mem_pressure_elevated_s  Awake seconds at memory pressure 2 (warning) or above.
  thermal_state_max     Peak of thermal_state.
  total_cpu_s           All CPU seconds of the period, computed as in "Totals" below.
  total_energy_j        All CPU joules of the period, the same way.
  total_gpu_s           GPU seconds of the apps with GPU figures; NULL when none had any.
  total_gpu_energy_j    GPU joules of the apps with GPU figures; NULL when none had any.
  listed_cpu_s          CPU seconds of the listed processes (process_usage rows).
  listed_energy_j       CPU joules of the listed processes.
  quiet_cpu_s           Sum of sample.quiet_cpu_s.
  quiet_energy_j        Sum of sample.quiet_energy_j.
  quiet_apps_cpu_s      CPU seconds of quiet apps: quiet_groups_cpu_s for samples with app
                        totals, else quiet_cpu_s.
  quiet_apps_energy_j   The same for joules.
  samples_with_app_totals  Samples whose quiet_groups is NOT NULL.
  samples_with_power    Samples whose asleep_s is NOT NULL.
  interval_with_power_s  Their awake seconds.
  asleep_s              Seconds asleep, summed.
  samples_with_display  Samples whose display_on is NOT NULL.
  display_off_s         Awake seconds with all displays off.
  display_on_unattended_s  Awake seconds with a display on but no input: only the part of
                        user_idle_s beyond 5 minutes counts, at most the interval.
  samples_reports_checked  Samples with diagnostic_reports_checked = 1.
  samples_with_system_groups  Samples whose quiet_system_groups is NOT NULL (0 before
                        version 8).
  quiet_system_cpu_s    Sum of sample.quiet_system_cpu_s.
  quiet_system_energy_j  Sum of sample.quiet_system_energy_j.
  system_energy_j       Sum of system_power_w * interval_s over samples with a reading.
  system_power_s        Awake seconds of those samples; system_energy_j / system_power_s is
                        the average draw of the whole computer (on battery only, on Linux).
  system_energy_on_battery_j  As system_energy_j, on battery only.
  system_power_on_battery_s  As system_power_s, on battery only.
  gpu_utilization_pct_s  Sum of gpu_utilization_pct * interval_s over samples with a
                        reading.
  gpu_utilization_s     Awake seconds of those samples; gpu_utilization_pct_s /
                        gpu_utilization_s is the average GPU use.

app_hourly / app_daily: one row per app per hour (or day).
  period_start          The period (sample_hourly or sample_daily.period_start).
  group_id              process_group.id; 0 for processes recorded before version 2, which
                        had no group.
  samples               Samples in which the app had a row.
  samples_with_app_totals  Of those, samples with app totals.
  cpu_s                 CPU seconds: the app's totals where there were any, else its
                        processes.
  energy_j              CPU joules, the same way.
  gpu_s                 GPU seconds; NULL when never reported.
  gpu_energy_j          GPU joules; NULL when never reported.
  disk_written_bytes    Bytes written.
  tasks_started         Processes started; NULL when never reported.
  unlisted_cpu_s        CPU not accounted for by the app's listed processes, summed per
                        sample (0 for system and other-user groups).
  footprint_bytes_max   Peak footprint: the kernel's app footprint where reported, else the
                        sum of its processes at one ts.
  samples_with_app_footprint  Samples with a kernel app footprint (0 before version 7).

process_hourly / process_daily: one row per process name and app per period. Columns:
period_start, name_id (process_name.id), group_id (0 without a group), samples (samples with
a row), cpu_s, energy_j, disk_written_bytes (sums), footprint_bytes_max (peak of the name's
footprint summed over its processes at one ts).

sleep_blocker_hourly / sleep_blocker_daily: one row per app and kind per period. Columns:
period_start, group_id, kind, samples, held_s (sum), held_display_off_s (held_s of samples
with display_on = 0), assertions_max, oldest_age_s_max (peaks), last_seen_ts (the last
sample with a row).

diagnostic_report_hourly / diagnostic_report_daily: the diagnostic_report rows of a period,
one per name, kind, origin, simulator device and coalition. Columns: period_start, name_id,
kind, origin, simulator_device, coalition, reports (sum), first_report_at (earliest),
last_report_at (latest), samples (minute samples with a row).

rollup_progress: one row with id 1.
  id                    Always 1.
  minutes_rolled_through  Every minute row with ts at or before it has been rolled into
                        hours.
  hours_rolled_through  Every hour that ended at or before it has been rolled into days.
  maintained_at         When maintenance last found nothing more to do; NULL before the
                        first time.

The *_history views read all tiers, with tier 'minute', 'hour' or 'day'. A minute row has
period_end = ts and period_start = ts - 1, so grouping by period_start puts each row in the
hour and day the roll-ups use. Filter on period_end (period_end > since AND period_end <=
until). group_owner is 'user', 'system' or 'other-user' (NULL owner read as 'user');
group_device_id follows group_owner in every view that has group_name.
  sample_history (view)  tier, period_start, period_end, samples, interval_s, cpu_pct,
                        on_battery_s, discharge_w, battery_pct_last, mem_used_bytes_max,
                        swap_used_bytes_max, mem_pressure_level_max, total_cpu_s,
                        total_energy_j, asleep_s, display_off_s, display_on_unattended_s,
                        system_power_w, gpu_utilization_pct. For hours and days
                        system_power_w and gpu_utilization_pct are time-weighted averages,
                        NULL without readings.
  app_history (view)    tier, period_start, period_end, group_name, group_bundle_id,
                        group_owner, group_device_id, samples, cpu_s, energy_j, gpu_s,
                        gpu_energy_j, disk_written_bytes, tasks_started, unlisted_cpu_s,
                        footprint_bytes_max, samples_with_app_footprint.
  process_history (view)  tier, period_start, period_end, name, group_name, group_bundle_id,
                        group_device_id, samples, cpu_s, energy_j, disk_written_bytes,
                        footprint_bytes_max.
  sleep_blocker_history (view)  tier, period_start, period_end, group_name, group_bundle_id,
                        group_owner, group_device_id, kind, samples, held_s,
                        held_display_off_s, assertions_max, oldest_age_s_max.
  diagnostic_report_history (view)  tier, period_start, period_end, name, kind, origin,
                        simulator_device, simulator_device_name, coalition, reports,
                        first_report_at, last_report_at.
A view works out every column of every row it reads, and a minute row of app_history (or
app_usage) looks through all the sample's processes for unlisted_cpu_s and the footprints:
over days of minutes that takes seconds. To sum apps over hours or days, read the tables the
view is made of, as the two app examples do. 16 days of a busy computer's minutes are over a
million group_usage rows, and sorting each of them with its app's names takes seconds too:
the first example sums the minutes by group_id and day before it names the apps. Energy by
app per day for the last 60 days:
         SELECT day, group_name, round(sum(energy_j) / 3600.0, 2) AS wh
         FROM (SELECT m.day, g.name AS group_name, g.bundle_id AS group_bundle_id,
                      ifnull(g.owner, 'user') AS group_owner, m.energy_j
               FROM (SELECT group_id, date(ts - 1, 'unixepoch', 'localtime') AS day,
                            sum(energy_j) AS energy_j
                     FROM group_usage WHERE ts > unixepoch() - 60 * 86400
                     GROUP BY group_id, day) AS m
               JOIN process_group AS g ON g.id = m.group_id
               UNION ALL
               SELECT date(u.ts - 1, 'unixepoch', 'localtime'), g.name, g.bundle_id, 'user',
                      sum(u.energy_j)
               FROM sample AS s CROSS JOIN process_usage AS u ON u.ts = s.ts
               LEFT JOIN process_group AS g ON g.id = u.group_id
               WHERE s.quiet_groups IS NULL AND s.ts > unixepoch() - 60 * 86400
               GROUP BY u.ts, u.group_id
               UNION ALL
               SELECT date(a.period_start, 'unixepoch', 'localtime'), g.name, g.bundle_id,
                      ifnull(g.owner, 'user'), a.energy_j
               FROM app_hourly AS a JOIN sample_hourly AS p ON p.period_start = a.period_start
               LEFT JOIN process_group AS g ON g.id = a.group_id
               WHERE p.period_end > unixepoch() - 60 * 86400
               UNION ALL
               SELECT date(a.period_start, 'unixepoch', 'localtime'), g.name, g.bundle_id,
                      ifnull(g.owner, 'user'), a.energy_j
               FROM app_daily AS a JOIN sample_daily AS p ON p.period_start = a.period_start
               LEFT JOIN process_group AS g ON g.id = a.group_id
               WHERE p.period_end > unixepoch() - 60 * 86400)
         GROUP BY day, group_name, group_bundle_id, group_owner
         ORDER BY day, wh DESC;

The minute views (last 16 days only):
  usage (view)          One row per listed process per sample: ts, interval_s, on_battery,
                        pid, name, group_name, group_bundle_id, group_device_id, cpu_s,
                        energy_j, footprint_bytes, disk_written_bytes.
  app_usage (view)      One row per app per sample: ts, interval_s, on_battery, group_name,
                        group_bundle_id, group_owner, group_device_id, source, cpu_s,
                        energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started,
                        listed_cpu_s, footprint_bytes, listed_footprint_bytes. source is
                        'coalition' for a row of the kernel's app totals (group_usage: the
                        app's cgroup or process tree) and 'processes' for one summed from
                        process_usage in a sample without app totals. listed_cpu_s is the
                        CPU of the app's listed processes; footprint_bytes is the kernel's
                        app footprint (NULL when unknown), listed_footprint_bytes the sum
                        of its listed processes. Quiet apps are not in it.
  sleep_blocker_usage (view)  One row per sleep_blocker row with its sample and app: ts,
                        interval_s, on_battery, display_on, user_idle_s, group_name,
                        group_bundle_id, group_owner, group_device_id, kind, held_s,
                        assertions, oldest_age_s.
  diagnostic_report_usage (view)  The diagnostic_report rows with names: ts, interval_s,
                        name, kind, origin, simulator_device, simulator_device_name,
                        coalition, reports, first_report_at, last_report_at.

Sleep: time asleep is sum(asleep_s); awake with the display off is sum(interval_s) where
display_on = 0. Who kept the computer awake in the last day:
         SELECT group_name, kind, round(sum(held_s) / 60.0) AS minutes
         FROM sleep_blocker_history
         WHERE period_end > unixepoch() - 86400
         GROUP BY group_name, group_bundle_id, group_owner, kind
         ORDER BY minutes DESC;

Totals: all CPU or energy of a period is the sum over app_usage (or app_history), plus
quiet_groups_cpu_s / quiet_groups_energy_j and quiet_system_cpu_s / quiet_system_energy_j of
samples with app totals (quiet_groups NOT NULL), plus quiet_cpu_s / quiet_energy_j of
samples without app totals. Since version 8 that is nearly all the computer's CPU.
sample_history.total_cpu_s and total_energy_j already add these up. Average watts is
sum(energy_j) / sum(interval_s); GPU joules come on top.

Energy: Linux keeps no energy counter per process. Every energy_j is either the processor's
measured energy from the powercap counters (/sys/class/powercap/intel-rapl:*/energy_uj, the
package's or, where counted, its cores'), shared among processes by the CPU time each ran,
or, on a computer with a battery and no readable counters, an estimate: CPU seconds times
the watts per busy core that the collector fits against the battery's drain once it has
about an hour of readings on battery. With neither, energy is not measured and every
energy_j and *_energy_j figure of the CPU is 0: a period whose total_energy_j is 0 while its
total_cpu_s is not had no energy measurement, so rank by cpu_s instead. The collector's log
names the source it uses. What the kernel spends outside processes stays out of the apps.

What crashed or was killed for lack of memory, how often:
         SELECT name, kind, coalition, sum(reports) AS reports,
                datetime(max(last_report_at), 'unixepoch', 'localtime') AS last
         FROM diagnostic_report_history
         WHERE kind IN ('crash', 'jetsam') AND origin = 'mac'
           AND period_end > unixepoch() - 7 * 86400
         GROUP BY name, kind, coalition ORDER BY reports DESC;

Example: the ten apps with the most energy in the last day; its FROM gives the rows of
app_history with the columns it needs, in every tier:
         SELECT group_name, round(sum(energy_j) / 3600.0, 2) AS wh, round(sum(cpu_s)) AS cpu_s
)GUIDE";

// The rows of app_history with the columns the last example sums, read from
// its tables.
constexpr std::string_view appRows = R"GUIDE(         FROM (SELECT gu.ts - 1 AS period_start, gu.ts AS period_end, g.name AS group_name,
                      g.bundle_id AS group_bundle_id, ifnull(g.owner, 'user') AS group_owner,
                      gu.cpu_s, gu.energy_j
               FROM group_usage AS gu JOIN process_group AS g ON g.id = gu.group_id
               UNION ALL
               SELECT u.ts - 1, u.ts, g.name, g.bundle_id, 'user', sum(u.cpu_s), sum(u.energy_j)
               FROM sample AS s CROSS JOIN process_usage AS u ON u.ts = s.ts
               LEFT JOIN process_group AS g ON g.id = u.group_id
               WHERE s.quiet_groups IS NULL GROUP BY u.ts, u.group_id
               UNION ALL
               SELECT a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'),
                      a.cpu_s, a.energy_j
               FROM app_hourly AS a JOIN sample_hourly AS p ON p.period_start = a.period_start
               LEFT JOIN process_group AS g ON g.id = a.group_id
               UNION ALL
               SELECT a.period_start, p.period_end, g.name, g.bundle_id, ifnull(g.owner, 'user'),
                      a.cpu_s, a.energy_j
               FROM app_daily AS a JOIN sample_daily AS p ON p.period_start = a.period_start
               LEFT JOIN process_group AS g ON g.id = a.group_id)
)GUIDE";

// The tail of the ten-apps example. It keeps the rows whose period_end falls in the last 86400
// seconds of the clock and groups by name, bundle id and owner, so that two apps sharing a name
// stay apart. It ranks them by watt-hours, sum(energy_j) / 3600: 7200 J shows as 2.0. In appRows a
// minute row has period_start = ts - 1 and period_end = ts, the same as in the history views, so
// this filter treats minute, hourly and daily rows alike. No line break follows the semicolon, so
// the guide ends there.
constexpr std::string_view afterAppRows = R"GUIDE(         WHERE period_end > unixepoch() - 86400
         GROUP BY group_name, group_bundle_id, group_owner
         ORDER BY wh DESC LIMIT 10;)GUIDE";

}  // namespace

// Returns a view of one process-wide string built on the first call. The static lives until
// program exit, so the view stays valid for every caller. The local static is initialized only
// once even when several threads call at the same time.
std::string_view text() {
  // The lambda runs once. Its result is the only copy of the joined text, and every later call
  // returns a view of it without building anything.
  static const std::string guide = [] {
    // Starts with the first piece, which ends with the SELECT line of the last example.
    std::string text(beforeAppRows);
    // Appends the FROM clause and then the tail, in that order. Changing the order or leaving out
    // a piece would break the last example query in the guide.
    for (const std::string_view part : {appRows, afterAppRows}) {
      text += part;
    }
    // The joined text, moved into the static guide.
    return text;
  }();
  // Converts implicitly to a string_view over the static string; callers must not expect the text
  // to be null-terminated through the view's interface.
  return guide;
}

}  // namespace DatabaseGuide
