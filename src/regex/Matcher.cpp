/*
 * Explicit instantiations of the matcher for the narrow and wide traits.
 */
#include "Matcher.tpp"

template class BasicMatcher<NarrowRegexTraits>;
template class BasicMatcher<WideRegexTraits>;
