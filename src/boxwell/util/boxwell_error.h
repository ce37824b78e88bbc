#pragma once

#include <stdexcept>
#include <string>

namespace boxwell {

// Every failure the store detects itself. what() is "BoxwellError: " followed by the message.
class BoxwellError : public std::runtime_error {
 public:
  explicit BoxwellError(std::string message)
      : std::runtime_error("BoxwellError: " + message), message_(std::move(message)) {}

  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace boxwell
