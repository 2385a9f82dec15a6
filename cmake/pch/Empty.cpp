// The precompiled headers' own translation unit: nothing but the headers.
