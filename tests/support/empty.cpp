// Keeps the test-support library non-empty while it has no builders of its own.
namespace binsift_test_support { int anchor = 0; }
