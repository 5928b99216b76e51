// The yardstick of the URL hand-off (handoff-vs-exit.sh): a program linked
// against the same libraries as the command-line program vantrel that only
// exits. What the dynamic loader spends on those libraries counts on both
// sides; the rest of the hand-off's run is its own work.

int main()
{
    return 0;
}
