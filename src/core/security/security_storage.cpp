/*
 * Default memo lookup: linear scan of allMemos, skipping null entries.
 */
#include "core/security/security_storage.h"

MemoPtr SecurityStorage::memo(const QString& id) {
  for (const MemoPtr& m : allMemos()) {
    if (m && m->id == id) return m;
  }
  return nullptr;
}
