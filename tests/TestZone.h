// Setting the zone of the process (TZ) in tests, on systems whose C runtimes read TZ differently.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace brakolin::test {

// Sets TZ to Zone (nullptr: removes it) and makes the C runtime read it again.
inline void PutZone(const char* Zone) {
#if defined(_WIN32)
  _putenv_s("TZ", Zone ? Zone : "");
  _tzset();
#else
  if (Zone)
    setenv("TZ", Zone, 1);
  else
    unsetenv("TZ");
  tzset();
#endif
}

// Sets the zone that the POSIX zone string Zone describes; false where this system's C runtime
// cannot be given it. Windows's reads a three-letter name, an offset and an optional summer-time
// name under rules of its own: a fixed offset ("<+03>-3") is given as such, a zone with rules
// ("CET-1CEST,M3.5.0,M10.5.0/3") cannot be.
inline bool SetZone(const char* Zone) {
#if defined(_WIN32)
  std::string Fixed = Zone;
  if (Fixed.starts_with('<')) {
    const size_t Close = Fixed.find('>');
    if (Close == std::string::npos) return false;
    Fixed = "UTC" + Fixed.substr(Close + 1);
  }
  if (Fixed == "UTC" || Fixed == "GMT") Fixed += "0";
  // Anything but the name and the offset: rules or a summer-time name.
  if (Fixed.size() < 4 || Fixed.find_first_not_of("+-0123456789:", 3) != std::string::npos) return false;
  PutZone(Fixed.c_str());
#else
  PutZone(Zone);
#endif
  return true;
}

// Gives the zone that was in force when it was made back when it goes.
class TZoneGuard {
 public:
  TZoneGuard() {
    if (const char* Old = std::getenv("TZ")) FOld = Old;
  }
  ~TZoneGuard() { PutZone(FOld ? FOld->c_str() : nullptr); }
  TZoneGuard(const TZoneGuard&) = delete;
  TZoneGuard& operator=(const TZoneGuard&) = delete;

 private:
  std::optional<std::string> FOld;
};

}  // namespace brakolin::test
