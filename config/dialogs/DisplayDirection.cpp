// The right-to-left flag.
#include "DisplayDirection.h"

namespace peekora::conf {
namespace {
bool gRightToLeft = false;
}

bool RightToLeft() {
    return gRightToLeft;
}

void SetRightToLeft(bool rightToLeft) {
    gRightToLeft = rightToLeft;
}

}  // namespace peekora::conf
