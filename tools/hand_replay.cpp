// hand_replay: reads one hand scenario (JSON) on standard input, plays it
// through the hand engine and prints the result as one JSON line. A scenario
// that is not valid prints one line saying what and where on standard error
// and exits with 1.

#include <iostream>
#include <iterator>
#include <string>

#include "engine/hand_replay.h"

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const vl::TReplayOutcome r = vl::RunHandReplay(input);
  if (!r.ok) {
    std::cerr << "hand_replay: " << r.output << "\n";
    return 1;
  }
  std::cout << r.output << "\n";
  return 0;
}
