#ifndef TESSOLAN_COMP_H
#define TESSOLAN_COMP_H

#include "BaseCmp.h"

namespace TessolanComp {

// The handler for Tessolan adapters, the one main constructs.
class CComponent : public CBaseCmp {
public:
    CComponent();
    ~CComponent() override;
};

}  // namespace TessolanComp

#endif
