#pragma once

// The browser's answer pages of the Google sign-in speak the interface's language.
class GoogleSignInPages {
 public:
  GoogleSignInPages() = delete;
  // Gives the sign-in the texts of the language in effect whenever a sign-in starts.
  static void install();
};
