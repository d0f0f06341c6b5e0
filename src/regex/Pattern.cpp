// The pattern object's members are defined by stage in the .tpp files below;
// this is the one place where both builds of them are instantiated.
#include "EscapesAndClasses.tpp"
#include "Parser.tpp"
#include "Pattern.tpp"
#include "PatternInterface.tpp"

template class BasicPattern<NarrowRegexTraits>;
template class BasicPattern<WideRegexTraits>;
