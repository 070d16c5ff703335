// Type lists of a plug-in's fixed-width engines (CPU search and search
// kernel), each naming its coefficient and energy types. A fixed-width
// build runs its variant's own engine; the cppint build holds every engine
// of the plug-in's list and runs each model in the first that holds it
// exactly (NarrowingChoice). Free of any unbounded type, so that kernel
// sources can instantiate from the list.
#pragma once

namespace vexo {

template <class C, class E>
struct EngineTypes {
  using Coeff = C;
  using Energy = E;
};

template <class... Engines>
struct EngineList {};
template <class Head, class... Rest>
struct EngineList<Head, Rest...> {
  // The list's first (narrowest) engine.
  using First = Head;
};

// The engines a build runs: its variant's own in a fixed-width build
// (kFixed), all of AllEngines in the cppint build.
template <class C, class E, bool kFixed, class AllEngines>
struct BuildEnginesOf {
  using type = EngineList<EngineTypes<C, E>>;
};
template <class C, class E, class AllEngines>
struct BuildEnginesOf<C, E, false, AllEngines> {
  using type = AllEngines;
};

}  // namespace vexo
