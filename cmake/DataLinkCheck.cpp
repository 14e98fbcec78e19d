// Linked with every object of the data libraries and nothing of the windows
// (cmake/DataUnits.cmake): that it links at all is the check. It is never run.
int main()
{
    return 0;
}
