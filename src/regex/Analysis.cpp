/*
 * Compiles the pattern analysis once for narrow and wide characters, which the header's extern
 * template declarations rely on.
 */
#include "Analysis.tpp"

template class BasicPatternAnalysis<NarrowRegexTraits>;
template class BasicPatternAnalysis<WideRegexTraits>;
