// A library that calls a function no library defines, as one built against
// a newer version of another that lacks it: loaded lazily it loads, and the
// call would end the process when first made.
extern "C" void nimaru_fixture_nowhere();

extern "C" void nimaru_fixture_gap()
{
    nimaru_fixture_nowhere();
}
