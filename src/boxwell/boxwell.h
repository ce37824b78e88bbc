#pragma once

// The box store's public API in one include.
//
//   #include "boxwell/boxwell.h"
//   auto& store = boxwell::Boxwell::instance();
//   store.initInDocuments();
//   store.registerAdapter(std::make_shared<MemoAdapter>());
//   boxwell::Box<Memo>& memos = store.openBox<Memo>("memos");
//
// Boxwell (box/boxwell.h): entry object and adapter registry. Box<E> (box/box.h): an open box.
// Value, Key (binary/): the dynamic value and the key. TypeAdapter<T> (registry/type_adapter.h):
// how an app type is written. BoxwellObject, BoxwellList (object/): stored records and lists of
// them. BoxwellError (util/): every failure the store detects itself; file-system failures are
// std::system_error.

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"
#include "boxwell/box/box.h"
#include "boxwell/box/box_base.h"
#include "boxwell/box/box_event.h"
#include "boxwell/box/boxwell.h"
#include "boxwell/box/compaction_strategy.h"
#include "boxwell/object/boxwell_list.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/registry/type_adapter.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"
