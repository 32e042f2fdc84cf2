#pragma once

namespace Numeric {

// Decimals a figure needs: 0 from 9.95, 1 from 0.995 (and for 0 or a
// figure that is not finite), 2 from 0.1, 3 from 0.01, else 4.
int significantDecimals(double value);

}  // namespace Numeric
