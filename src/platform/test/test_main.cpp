// The entry of talvo_desk_test: the program with the test services handed to the builder
// (see test_hooks.hpp).
#include "platform/test/start_up_marks.hpp"
#include "platform/test/test_hooks.hpp"
#include "run_application.hpp"

int main(int argc, char** argv) {
  talvo::test_hooks::add_start_up_marks();
  talvo::run_application([&](talvo::gtk::Builder& builder) { talvo::test_hooks::apply(builder, argc, argv); });
}
