/* vondrel_jack_silence: the least a JACK client can do, as the yardstick for what the app's
 * audio thread costs beyond its own work. Two output ports, silence written into them every
 * period into the server's playback ports, nothing else. Runs until SIGTERM or SIGINT.
 *
 *   vondrel_jack_silence [CLIENT_NAME]
 */
#include <jack/jack.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static jack_port_t* ports[2];
static volatile sig_atomic_t stopping = 0;

static int process (jack_nframes_t frames, void* arg)
{
    (void) arg;
    for (int i = 0; i < 2; ++i)
        memset (jack_port_get_buffer (ports[i], frames), 0, sizeof (jack_default_audio_sample_t) * frames);
    return 0;
}

static void stop (int signal)
{
    (void) signal;
    stopping = 1;
}

int main (int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "silence";
    jack_client_t* client = jack_client_open (name, JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "vondrel_jack_silence: no JACK server\n");
        return 1;
    }

    ports[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (ports[0] == NULL || ports[1] == NULL || jack_set_process_callback (client, process, NULL) != 0
        || jack_activate (client) != 0)
    {
        fprintf (stderr, "vondrel_jack_silence: cannot set up the client\n");
        jack_client_close (client);
        return 1;
    }

    /* Into the server's playback ports, as the app's device connects its outputs. */
    const char** playback = jack_get_ports (client, NULL, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    for (int i = 0; playback != NULL && i < 2 && playback[i] != NULL; ++i)
        jack_connect (client, jack_port_name (ports[i]), playback[i]);
    jack_free (playback);

    signal (SIGTERM, stop);
    signal (SIGINT, stop);
    while (! stopping)
        pause();

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
