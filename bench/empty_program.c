/* The cheapest program there is: the start of a process and nothing else. */
int main(void)
{
    return 0;
}
