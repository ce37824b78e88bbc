/*
 * Defines ObjectList's virtual destructor out of line; derived lists are destroyed through base
 * pointers.
 */
#include "boxwell/binary/object_list.h"

namespace boxwell {

ObjectList::~ObjectList() = default;

}  // namespace boxwell
