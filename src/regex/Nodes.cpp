/*
 * Explicitly instantiates every node class in FWREGEX_FOR_EACH_NODE_CLASS, narrow and wide.
 */
#include "Nodes.tpp"

#define FWREGEX_INSTANTIATE_NODE(CLASS)       \
    template class CLASS<NarrowRegexTraits>; \
    template class CLASS<WideRegexTraits>;
FWREGEX_FOR_EACH_NODE_CLASS(FWREGEX_INSTANTIATE_NODE)
#undef FWREGEX_INSTANTIATE_NODE
