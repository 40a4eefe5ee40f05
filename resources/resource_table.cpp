// The resource name table: dialog number 1 and icon group number 1 under their upper-case names,
// which the platform layer matches ignoring case.
#include "resources/resources.h"

namespace {
const DialogTemplate* const kDialogs[] = {&vandrel::resources::kVandrelDialog};
const IconImage* const kIcons[] = {&vandrel::resources::kVandrelIcon};
}  // namespace

const ResourceTable kVandrelResources = {kDialogs, 1, kIcons, 1};
