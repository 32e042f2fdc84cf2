#pragma once

// Where a maintenance step is made to fail on purpose, so that tests can show
// that a step interrupted half-way leaves the file consistent.
enum class MaintenanceFailurePoint { afterRollupRows, afterDeletes };
