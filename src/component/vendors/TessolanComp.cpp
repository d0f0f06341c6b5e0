#include "TessolanComp.h"

namespace TessolanComp {

CComponent::CComponent() = default;

CComponent::~CComponent() = default;

}  // namespace TessolanComp
