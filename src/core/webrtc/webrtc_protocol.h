#pragma once

#include "core/memos/memo.h"

// The data channel protocol towards web peers ("Send to Web").
class WebRTCProtocol {
 public:
  // Only memos without secured text and without secured attachments may leave for a web page.
  static bool canSendToWeb(const Memo& memo) {
    return memo.encryptedSegments.isEmpty() && memo.securedMediaIndices.isEmpty();
  }
};
