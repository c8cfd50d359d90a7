// A library whose own calls are all defined, and which brings the library
// with the gap.
extern "C" void nimaru_fixture_gap();

extern "C" void nimaru_fixture_top()
{
    nimaru_fixture_gap();
}
