/*
 * Checks a default-constructed KyraxServer: its fixed identity strings, error texts that come from
 * the same dictionary as GetErrorDescriptionInternal, and a registry that exists but stays empty
 * until networks are found.
 */
#include <KyraxLibrary/KyraxLibrary.h>

#include <gtest/gtest.h>

using namespace KyraxLibrary;

TEST(Server, AnswersTheLibraryIdentity)
{
    KyraxServer server;
    EXPECT_EQ(server.LibraryPartNumber(), "530913");
    EXPECT_EQ(server.LibraryVersion(), "V 1.7");
    EXPECT_EQ(server.LibraryBuildDate(), "30/08/2022");
}

TEST(Server, DescribesErrorsThroughTheDictionary)
{
    KyraxServer server;
    const int timeout = static_cast<int>(eKyraxErrors::Timeout);
    EXPECT_EQ(server.GetErrorDescription(timeout), GetErrorDescriptionInternal(timeout));
    EXPECT_NE(server.GetErrorDescription(timeout), "Unknown Error");
    // A code the dictionary has no text for gives "Unknown Error".
    EXPECT_EQ(server.GetErrorDescription(0x2101), "Unknown Error");
}

TEST(Server, OwnsAnEmptyRegistryUntilNetworksAreFound)
{
    KyraxServer server;
    ASSERT_NE(server.Networks(), nullptr);
    EXPECT_EQ(server.Networks()->Count(), 0u);
    EXPECT_THROW(
        {
            try {
                // Any index into an empty registry throws. The catch checks the message and
                // rethrows, so EXPECT_THROW still sees the exception.
                server.Networks()->Network(0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Network at index does not exist.");
                throw;
            }
        },
        std::runtime_error);
}
