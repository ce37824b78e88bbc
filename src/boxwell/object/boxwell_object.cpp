#include "boxwell/object/boxwell_object.h"

#include "boxwell/util/boxwell_error.h"

namespace boxwell {

BoxwellObject::~BoxwellObject() = default;

void BoxwellObject::init(const Key& key, BoxBase* box) {
  if (key_ && box_ != box) {
    throw BoxwellError("The same instance of an BoxwellObject cannot be stored in two different boxes.");
  }
  if (key_ && !(*key_ == key)) {
    throw BoxwellError(
        "The same instance of an BoxwellObject cannot be stored with two different keys (\"" +
        key_->toString() + "\" and \"" + key.toString() + "\").");
  }
  box_ = box;
  key_ = key;
}

void BoxwellObject::dispose() {
  box_ = nullptr;
  key_.reset();
}

void BoxwellObject::requireInitialized() const {
  if (box_ == nullptr) throw BoxwellError("This object is currently not in a box.");
}

}  // namespace boxwell
