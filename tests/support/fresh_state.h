#pragma once

#include <QString>

// The local state a new user starts from, for tests that drive the real services: the store and
// the media files in a folder of the test's, no key loaded, no secure key storage, a fast key
// derivation, and the network services at rest.
class FreshState {
 public:
  FreshState() = delete;

  // Opens the store in `folder`; false when it could not be opened in time.
  static bool open(const QString& folder);
  // The window's shell in English, and in the light theme when `light`.
  static void englishShell(bool light);
  // Leaves nothing of open() and englishShell() behind for the next test.
  static void close();
};
