#pragma once
// Returns the error of a failed library step from the enclosing function.
#define LIBRARY_TRY(expr)                                           \
  do {                                                              \
    if (auto library_try_result_ = (expr); !library_try_result_)    \
      return ::talvo::fail(std::move(library_try_result_.error())); \
  } while (false)
