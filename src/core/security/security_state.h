#pragma once

// The key state of this device: no password data yet, password data without a usable key (the
// password must be entered again), or the key loaded and matching the stored verifier.
enum class SecurityState { virgin, recovery, ready };
