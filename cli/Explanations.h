#pragma once
// What the command line says about a failure: the window's text, then a sentence of its own where that
// text alone says too little (a bare libjpeg number, a platform phrase, a file of the wrong kind).
#include <string>

namespace velmaro::cli {

struct FailureContext {
  std::string input;         // the file the command read
  std::string output;        // where its result went ("-": standard output)
  bool wantsPicture = true;  // the command reads a picture; else a matrix or puzzle
};

// The text for the exception in flight (call inside a catch block), full stop rule applied.
std::string ExplainedErrorText(const FailureContext& context);

// One line for a terminal: control bytes and bytes that are no UTF-8 (a zero byte or 0xFF quoted from a
// file) as escapes.
std::string Printable(const std::string& text);

}  // namespace velmaro::cli
