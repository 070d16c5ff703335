// GAType, the kind of a Kiln target (how its words were made), carried by
// every target and result record and kept with every pooled solution; its
// names, its one-letter form for the progress line, and the list of kinds
// that target generation draws from. Shared with the kernel's records, so
// this header holds no CUDA syntax and nothing the device cannot compile.
#pragma once

#include <cstdint>

namespace vexo::kiln {

enum class GAType : uint8_t {
  Init = 0,
  Random = 1,
  Best = 2,
  Mutation = 3,
  PopCountMutation = 4,
  CrossOver = 5,
  XCrossOver = 6,
  Hint = 7,
  TermGuided = 8,
  FreqSample = 9,
  Void = 255,
};

// Codes 0 ... 9 are the kinds that are counted; a record may carry any
// byte, since the kernel writes it.
inline constexpr uint32_t kGATypeCount = 10;

inline const char* ga_type_name(GAType t) {
  switch (t) {
    case GAType::Init: return "Init";
    case GAType::Random: return "Random";
    case GAType::Best: return "Best";
    case GAType::Mutation: return "Mutation";
    case GAType::PopCountMutation: return "PopCountMutation";
    case GAType::CrossOver: return "CrossOver";
    case GAType::XCrossOver: return "XCrossOver";
    case GAType::Hint: return "Hint";
    case GAType::TermGuided: return "TermGuided";
    case GAType::FreqSample: return "FreqSample";
    case GAType::Void: return "Void";
  }
  return "Unknown";
}

// The first letter of the name; "U" for a code without a name.
inline char ga_type_letter(GAType t) { return ga_type_name(t)[0]; }

// The kinds a target draws when its slot gives no kind of its own: every
// kind but Init and Hint, in code order.
inline constexpr GAType kGATypeChoices[] = {GAType::Random,     GAType::Best,       GAType::Mutation,
                                            GAType::PopCountMutation, GAType::CrossOver, GAType::XCrossOver,
                                            GAType::TermGuided, GAType::FreqSample};
inline constexpr uint32_t kGATypeChoiceCount = sizeof(kGATypeChoices) / sizeof(kGATypeChoices[0]);

}  // namespace vexo::kiln
