#include "Pattern.tpp"

template class BasicPattern<NarrowRegexTraits>;
template class BasicPattern<WideRegexTraits>;
