/*
 * Compiles the walk's template definitions once, for both the narrow and the wide build.
 */
#include "Walk.tpp"

template class BasicWalk<NarrowRegexTraits>;
template class BasicWalk<WideRegexTraits>;
