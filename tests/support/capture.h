// What this process writes to its standard output while `body` runs, byte
// for byte (on Windows in text mode, carriage returns and all), for tests
// that run the driver inside the test program.
#pragma once

#include <functional>
#include <string>

namespace capture {

std::string standard_output(const std::function<void()>& body);

}  // namespace capture
